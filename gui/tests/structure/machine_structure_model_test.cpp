// The rows of the machine structure model: names and descriptions, compression figures, escaping and
// hidden unnamed machines.
#include <QStandardItemModel>
#include <QStringList>
#include <QTextDocument>

#include "gui/machine_structure_model.h"
#include "lts/high_level_machine.h"
#include "structure_fixture.h"

namespace Corvane::GUI::Testing {
namespace {

// The rows depth first, each indented by two spaces per level.
QStringList rows(QStandardItemModel const& model, QModelIndex const& parent = {}, int depth = 0)
{
    // A row's own text goes in before its subtree, so entry 0 is the top machine and entry 1 its
    // first child, if it has one. A row without children ends the recursion with an empty list.
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QModelIndex const index = model.index(row, 0, parent);
        lines << QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
        // Appending a list adds its elements one by one, so the result stays flat and the leading
        // spaces alone carry the depth: a row at depth 2 starts with four.
        lines << rows(model, index, depth + 1);
    }
    return lines;
}

// The rows as a reader sees them: the HTML rendered to plain text.
QStringList plain_rows(QStandardItemModel const& model)
{
    QStringList lines;
    for (QString const& line : rows(model)) {
        QTextDocument document;
        // Rendering HTML drops leading white space, so the indentation is cut off first and put
        // back afterwards. The size difference equals the indentation as long as no row text
        // itself ends in white space; the texts expected here end in a closing tag.
        document.setHtml(line.trimmed());
        lines << QString(line.size() - line.trimmed().size(), QLatin1Char(' ')) + document.toPlainText();
    }
    return lines;
}

// The factory hands back a raw pointer. Owning it here ends the model with the test or loop pass
// that asked for it.
std::unique_ptr<QStandardItemModel> model_of(std::shared_ptr<ProcessCompiler::Session> const& session,
                                             MachinePtr const& machine, bool hide_unknown = false)
{
    return std::unique_ptr<QStandardItemModel>(create_machine_structure_model(session, machine, hide_unknown, nullptr));
}

// Nothing is escaped here: a name with special characters has to be passed in its escaped form. An
// empty description leaves out the colon and the second span.
QString row(QString const& name, QString const& description = QString())
{
    if (description.isEmpty())
        return QStringLiteral("<span class='machine'>%1</span>").arg(name);
    // One call fills both places in a single pass, so a percent sign and digit inside the name
    // cannot be taken for the second place.
    return QStringLiteral("<span class='machine'>%1</span>: <span class='description'>%2</span>")
        .arg(name, description);
}

// The wording stays plural for one as well, so low_level(1, 1) gives "1 states and 1 transitions".
QString low_level(int states, int transitions)
{
    return QStringLiteral("Low-level machine with %1 states and %2 transitions").arg(states).arg(transitions);
}

class MachineStructureModel : public StructureTest {};

TEST_F(MachineStructureModel, RowTextsOfExplicitCompressedAndHighLevelMachines)
{
    // P8 has 8 states and its compressed form 1, and 1 / 8 is 12.50%.
    QString const one_eighth = QStringLiteral("Compressed to 1 states and 1 transitions from 8 states and 8 "
                                              "transitions (reduced to 12.50% of old machine)");
    // Qt writes 12.5 with two significant digits as 13.
    QString const around_13 = QStringLiteral(" (compression reduced machine to around 13% of the original machine)");
    struct Case {
        std::string process;
        QStringList rows;
    };
    // The first case has 3 states, namely the start, the choice and one STOP shared by the three
    // branches, and 4 transitions, one each for a, b, c and d. In H the compressions of Q and R
    // remove nothing, so the eighth from P8 alone makes the figure of the top row.
    std::vector<Case> const cases{
        {"a -> (b -> STOP [] c -> STOP [] d -> STOP)", {row("Unknown", low_level(3, 4))}},
        {"normal(P8)", {row("normal(P8)", one_eighth + around_13), "  " + row("P8", low_level(8, 8))}},
        // Nothing removed: no figure, and the child is the machine it was made from.
        {"normal(a -> STOP)",
         {row(QString::fromUtf8("normal(\u2026)"),
              QStringLiteral("Compressed to 2 states and 1 transitions from 2 states and 1 transitions")),
          "  " + row("Unknown", low_level(2, 1))}},
        // The compression of a leaf deep down counts for the top row only.
        {"H",
         {row("H", QStringLiteral("High-level machine with 1 formats, 2 rules, and 3 leaf machines") + around_13),
          "  " + row("Unknown", QStringLiteral("High-level machine with 1 formats, 1 rules, and 2 leaf machines")),
          "    " + row("sbisim(P8)", one_eighth), "      " + row("P8", low_level(8, 8)),
          "    " + row("sbisim(Q)", QStringLiteral("Compressed to 1 states and 1 transitions from 1 states and 1 "
                                                   "transitions")),
          "      " + row("Q", low_level(1, 1)),
          "  " + row("normal(R)", QStringLiteral("Compressed to 2 states and 2 transitions from 2 states and 2 "
                                                 "transitions")),
          "    " + row("R", low_level(2, 2))}},
    };
    for (Case const& c : cases) {
        MachinePtr const top = machine(c.process);
        auto const model = model_of(session(), top);
        // Comparing whole lists checks texts, order and depth together, and a missing or extra row
        // fails too.
        EXPECT_EQ(rows(*model), c.rows) << c.process;
        // Each row holds the machine it stands for.
        EXPECT_EQ(model->index(0, 0).data(machine_structure_machine_role).value<void*>(), top.get()) << c.process;
        // A low-level machine has no components, and front() needs at least one. Nothing is hidden
        // in these models, so the first child row stands for the first component.
        if (!top->component_machines().empty()) {
            EXPECT_EQ(model->index(0, 0, model->index(0, 0)).data(machine_structure_machine_role).value<void*>(),
                      top->component_machines().front().get())
                << c.process;
        }
    }
}

TEST_F(MachineStructureModel, MarkupInNamesIsEscapedAndShowsLiterally)
{
    auto const model = model_of(session(), machine("Seq(<1>)"));
    // Both ends are checked: the raw text holds the angle brackets as entities, and rendering it
    // brings them back as the process was written.
    EXPECT_EQ(rows(*model), QStringList{row("Seq(&lt;1&gt;)", low_level(2, 1))});
    EXPECT_EQ(plain_rows(*model), QStringList{QStringLiteral("Seq(<1>): ") + low_level(2, 1)});
}

TEST_F(MachineStructureModel, CombinedFigureInTwoSignificantDigits)
{
    // These compressions are put together by hand. The original is P8 with its 8 states in each
    // case, yet the figures follow the old state count passed in, which allows ratios that are
    // awkward to round.
    MachinePtr const states_123 = machine("Count(0)");
    MachinePtr const states_3 = machine("a -> b -> STOP");
    MachinePtr const original = machine("P8");
    struct Case {
        MachinePtr result;
        unsigned int old_states;
        QString figure;
        QString reduced;
    };
    // 123 of 1000 states is 12.3%, written 12.30 with two decimals and 12 with two significant
    // digits. 3 of 25000 is 0.012%, where two decimals leave 0.01 but two significant digits keep
    // 0.012.
    std::vector<Case> const cases{
        {states_123, 1000, "12", "12.30"},
        {states_3, 200, "1.5", "1.50"},
        {states_3, 25000, "0.012", "0.01"},
    };
    for (Case const& c : cases) {
        auto const model = model_of(session(), compression(c.result, original, c.old_states));
        QString const text = model->index(0, 0).data().toString();
        // The end of the text is enough: what comes before it, such as the transition counts, does
        // not matter to the rounding.
        EXPECT_TRUE(text.endsWith(QStringLiteral(" (reduced to %1% of old machine) (compression reduced machine to "
                                                 "around %2% of the original machine)</span>")
                                      .arg(c.reduced, c.figure)))
            << text.toStdString();
    }

    // Chains multiply, and without a description of its own the figure is the top row's description.
    MachinePtr const not_tabular = compression(interleaving({original}, false), machine("normal(P8)"), 1);
    // The result is an uncompiled high-level machine, so the row has no state counts to show. The
    // figure comes from the original, normal(P8), whose 12.5% is written as 13, and it stands
    // without parentheses because no description precedes it.
    auto const model = model_of(session(), not_tabular);
    EXPECT_EQ(model->index(0, 0).data().toString(),
              row("Unknown", QStringLiteral("compression reduced machine to around 13% of the original machine")));
}

TEST_F(MachineStructureModel, UncompiledHighLevelMachines)
{
    // Compiling a high-level machine compiles the ones inside it: these are made by hand and never compiled.
    MachinePtr const inner = interleaving({machine("P8"), machine("Q")}, false);
    // With two levels there is an uncompiled machine at the top and one below it. The 13% comes
    // from normal(P8) and appears on the top row, not on the inner one.
    MachinePtr const top = interleaving({inner, machine("normal(P8)")}, false);
    auto const model = model_of(session(), top);
    QString const uncompiled = QStringLiteral("Uncompiled high-level machine");
    // P8 has a row in both places where it is a component: under the inner machine and under its
    // own compression.
    EXPECT_EQ(rows(*model),
              (QStringList{row("Unknown", uncompiled + QStringLiteral(" (compression reduced machine to around 13% "
                                                                      "of the original machine)")),
                           "  " + row("Unknown", uncompiled), "    " + row("P8", low_level(8, 8)),
                           "    " + row("Q", low_level(1, 1)),
                           "  " + row("normal(P8)", QStringLiteral("Compressed to 1 states and 1 transitions from 8 "
                                                                   "states and 8 transitions (reduced to 12.50% of "
                                                                   "old machine)")),
                           "    " + row("P8", low_level(8, 8))}));
}

TEST_F(MachineStructureModel, HidingUnknownMachinesSplicesTheirComponents)
{
    // An unnamed high-level machine below the top gives way to its components; an unnamed leaf stays.
    auto const hidden = model_of(session(), machine("H"), true);
    QStringList const plain = plain_rows(*hidden);
    // Cutting at the first colon drops the description but keeps the leading spaces, so the
    // comparison still covers the depth.
    QStringList names;
    for (QString const& line : plain)
        names << line.section(QLatin1Char(':'), 0, 0);
    // Without hiding, an unnamed row stands between H and the two sbisim rows. They move up one
    // level, from four spaces to two, and keep their place before normal(R).
    EXPECT_EQ(names, (QStringList{"H", "  sbisim(P8)", "    P8", "  sbisim(Q)", "    Q", "  normal(R)", "    R"}));

    auto const leaf = model_of(session(), machine("normal(a -> STOP)"), true);
    // Entry 1 is the machine below the compression. It has no components that could take its
    // place, so hiding it would lose it from the tree.
    EXPECT_EQ(rows(*leaf).at(1), "  " + row("Unknown", low_level(2, 1)));

    // The top machine is never replaced, named or not.
    auto const top = model_of(session(), machine("P8 ||| Q"), true);
    // Replacing the top by its components would give two root rows, one for P8 and one for Q.
    // Instead they stay below a single root.
    EXPECT_EQ(top->rowCount(), 1);
    EXPECT_TRUE(top->index(0, 0).data().toString().startsWith(
        QStringLiteral("<span class='machine'>Unknown</span>: <span class='description'>High-level machine")))
        << top->index(0, 0).data().toString().toStdString();
    EXPECT_EQ(top->rowCount(top->index(0, 0)), 2);
}

} // namespace
} // namespace Corvane::GUI::Testing
