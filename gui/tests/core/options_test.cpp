// The GUI's option and the settings store of every option: what is loaded, what is saved, what is
// left alone.
#include <string>
#include <vector>

#include <QSettings>

#include <gtest/gtest.h>

#include "core/options.h"
#include "runtime/options.h"

namespace Corvane::GUI {
namespace {

// Checks the options registry against the settings store: which history lengths the validator
// accepts, what a save writes or removes, and what a load takes back. Values enter through
// Options::set_value or straight through QSettings, cross over by save_options or load_options,
// and are read back on the other side. Registry and store are shared by the whole program, so the
// fixture puts both back to defaults and emptiness around each test.
std::string const history_length = "gui.console.history_length";

class GUIOptions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initialise_options(); }

    GUIOptions()
    {
        for (auto const& [name, information] : Options::available_options())
            Options::reset_value(name);
        QSettings().clear();
    }
    // Cleaning up again on the way out matters for tests outside this fixture, which would
    // otherwise see the last value set here.
    ~GUIOptions() override
    {
        for (auto const& [name, information] : Options::available_options())
            Options::reset_value(name);
        QSettings().clear();
    }

    // The keys of the store that name registered options.
    static std::vector<std::string> registered_keys()
    {
        std::vector<std::string> keys;
        QSettings const settings;
        for (QString const& key : settings.allKeys())
            if (Options::option_information(key.toStdString()) != nullptr)
                keys.push_back(key.toStdString());
        return keys;
    }
};

TEST_F(GUIOptions, TheHistoryLengthIsRegisteredWithItsValidator)
{
    Options::OptionInformation const* information = Options::option_information(history_length);
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->default_value, "100");
    EXPECT_EQ(information->description, "The number of entries to keep in the console history");
    EXPECT_TRUE(information->allowed_values.empty());
    EXPECT_FALSE(information->requires_reload);
    EXPECT_FALSE(information->requires_restart);
    EXPECT_EQ(console_history_length_option.value(), 100u);

    struct Row {
        char const* text;
        char const* message;
    };
    std::vector<Row> const rows{
        {"x", "Could not parse the value."},
        {"", "Could not parse the value."},
        {"-5", "Could not parse the value."}, // not read as a huge count
        {"0", "Must be greater than 1."},
        {"1", "Must be greater than 1."},
        {"2", ""},
        {"100", ""},
        {" 7 entries", ""}, // leading blanks skipped, the rest ignored
    };
    for (Row const& row : rows) {
        // Each text goes to the bare validator and then through set_value, which must pass the
        // validator's message on unchanged.
        EXPECT_EQ(validate_console_history_length(row.text), row.message) << '"' << row.text << '"';
        EXPECT_EQ(Options::set_value(history_length, row.text), row.message) << '"' << row.text << '"';
    }
    // The rows run in order, so the last accepted one counts: " 7 entries" is read as 7.
    EXPECT_EQ(console_history_length_option.value(), 7u);
}

TEST_F(GUIOptions, ASaveKeepsOnlyValuesOffTheirDefaultsAndLeavesOtherKeysAlone)
{
    // Only the store gets 50; the option itself still has its default of 100. The save must
    // therefore remove the key, not just skip it.
    QSettings().setValue(QString::fromStdString(history_length), QStringLiteral("50"));
    QSettings().setValue(QStringLiteral("gui.an_option_no_longer_registered"), QStringLiteral("kept"));
    QSettings().setValue(QStringLiteral("SessionWindow/geometry"), QStringLiteral("kept too"));
    save_options();
    EXPECT_EQ(registered_keys(), std::vector<std::string>{});
    QSettings const settings;
    EXPECT_EQ(settings.value(QStringLiteral("gui.an_option_no_longer_registered")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(settings.value(QStringLiteral("SessionWindow/geometry")).toString(), QStringLiteral("kept too"));

    ASSERT_EQ(Options::set_value(history_length, "25"), "");
    save_options();
    EXPECT_EQ(registered_keys(), std::vector<std::string>{history_length});
    EXPECT_EQ(QSettings().value(QString::fromStdString(history_length)).toString(), QStringLiteral("25"));
    // Back to 100 first, so that the 25 checked below can only have come from the store.
    Options::reset_value(history_length);
    load_options();
    EXPECT_EQ(console_history_length_option.value(), 25u);
}

TEST_F(GUIOptions, AStoredValueThatTheValidatorRefusesIsIgnoredAndGoneAfterTheNextSave)
{
    // Written past set_value, which would refuse 0, as the smallest accepted length is 2.
    QSettings().setValue(QString::fromStdString(history_length), QStringLiteral("0"));
    load_options();
    EXPECT_EQ(console_history_length_option.value(), 100u);
    save_options();
    EXPECT_FALSE(QSettings().contains(QString::fromStdString(history_length)));
}

TEST_F(GUIOptions, ATextWithBlanksIsSavedAndLoadedWhole)
{
    std::string const folder_option = "gui.test.folder";
    // The validator accepts any text, an empty message meaning no objection. The default is empty,
    // so the folder differs from it and the save has to write it.
    Options::add_option<std::string>(
        folder_option, "", "A folder.", {}, [](std::string const&) { return std::string(); }, false, false);
    // Stream extraction into a string would stop at the first blank and give "/tmp/a".
    std::string const folder = "/tmp/a folder, with blanks";
    ASSERT_EQ(Options::set_value(folder_option, folder), "");
    save_options();
    EXPECT_EQ(QSettings().value(QString::fromStdString(folder_option)).toString().toStdString(), folder);
    Options::reset_value(folder_option);
    load_options();
    EXPECT_EQ(Options::value_text(folder_option), folder);
}

} // namespace
} // namespace Corvane::GUI
