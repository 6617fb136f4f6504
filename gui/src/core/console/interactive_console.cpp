#include "core/console/interactive_console.h"

#include <algorithm>

#include <QFileInfo>

namespace Corvane::GUI {

InteractiveConsole::InteractiveConsole() : prompt_(QStringLiteral("> "))
{
    connect(&session_, &InteractiveSession::file_is_modified_changed, this, &InteractiveConsole::file_modified_changed);
    connect(&session_, &InteractiveSession::file_name_changed, this, &InteractiveConsole::file_name_changed);
    connect(&session_, &InteractiveSession::error_encountered, this, &InteractiveConsole::session_error);
    connect(&session_, &InteractiveSession::warning_encountered, this, &InteractiveConsole::session_warning);
}

InteractiveConsole::~InteractiveConsole() = default;

void InteractiveConsole::update_prompt()
{
    QString const file_name = session_.file_name();
    if (file_name.isEmpty()) {
        prompt_ = QStringLiteral("> ");
        return;
    }
    QString const shown = QFileInfo(file_name).fileName();
    prompt_ = (session_.file_is_modified() ? QStringLiteral("%1*> ") : QStringLiteral("%1> ")).arg(shown);
}

void InteractiveConsole::insert_in_columns(QStringList const& texts, TextBlockType type)
{
    insert(wrap_text_into_columns(texts), type);
}

// The console's commands and completers are not part of the library yet: no
// line names a command, and nothing completes.
void InteractiveConsole::handle_command(QString const&, Canceller*)
{}

CommandThread* InteractiveConsole::handle_command_async(QString const&, Canceller*)
{
    return nullptr;
}

InteractiveConsole::AutocompleteResult InteractiveConsole::autocomplete(QString const&)
{
    return {};
}

QString InteractiveConsole::wrap_text_into_columns(QStringList const& texts)
{
    int longest = 0;
    for (QString const& text : texts)
        longest = std::max(longest, static_cast<int>(text.size()));
    int const column_width = longest + 2;
    int const line_width = characters_per_line();
    QString result;
    int used = 0;
    for (QString const& text : texts) {
        if (used + column_width > line_width) {
            result += QLatin1Char('\n');
            used = 0;
        }
        result += text.leftJustified(column_width);
        used += column_width;
    }
    return result;
}

void InteractiveConsole::session_error(QString const& error)
{
    insert(error, ErrorText);
}

void InteractiveConsole::session_warning(QString const& warning)
{
    insert(warning, WarningText);
}

void InteractiveConsole::file_modified_changed()
{
    update_prompt();
    display_prompt(true);
}

void InteractiveConsole::file_name_changed()
{
    update_prompt();
    display_prompt(false);
}

} // namespace Corvane::GUI
