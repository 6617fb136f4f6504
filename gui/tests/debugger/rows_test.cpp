/*
 * Opens three scripts in turn in the debugger window, expands the rows of the counterexample on
 * show and prints what each row holds to standard output, then passes the window to save under the
 * script's name with "-explore" added. It compares nothing with an expected value, so its yield is
 * the printed text and what save makes.
 */
#include <iostream>

#include <gtest/gtest.h>

#include "debugger_fixture.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_edge_item_label.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI::Testing {
namespace {

class RowsTest : public DebuggerTest {};

void dump(AssertionDebugWindow& window)
{
    for (BehaviourItem* row : DebuggerTest::rows(window)) {
        std::cout << "row '" << row->title().toStdString() << "' machine '" << row->machine_name().toStdString()
                  << "' op '" << row->operator_text().toStdString() << "' children " << row->has_children()
                  << " type " << int(row->behaviour().type()) << " trace";
        for (unsigned e : row->behaviour().trace())
            std::cout << ' ' << e;
        std::cout << " path";
        // An entry of the path may be null, as may one of the nodes below; '-' keeps its place, so
        // that positions can still be counted.
        for (auto const& n : row->behaviour().node_path())
            std::cout << ' ' << (n ? 'N' : '-');
        std::cout << " edges";
        for (auto* e : row->edges())
            std::cout << " [" << e->label()->text().toStdString() << "]";
        std::cout << " nodes";
        for (auto* n : row->nodes())
            std::cout << ' ' << (n ? 'N' : '-');
        std::cout << " rect " << row->boundingRect().width() << "x" << row->boundingRect().height() << "\n";
    }
}

TEST_F(RowsTest, Explore)
{
    for (char const* name : {"late1.csp", "late2.csp", "late3.csp"}) {
        std::cout << "== " << name << "\n";
        AssertionDebugWindow& window = open(QString::fromLatin1(name));
        current(window).expand_all();
        settle();
        dump(window);
        save(window, QString::fromLatin1(name) + "-explore");
    }
}

} // namespace
} // namespace Corvane::GUI::Testing
