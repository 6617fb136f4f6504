/*
 * Prints the sets through a session printer into a string, in the session's text order rather than
 * the vector's.
 */
#include "gui/widgets/event_set_list.h"

#include <sstream>

#include "core/pretty_print.h"
#include "lts/bit_set.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::GUI {

QString print_event_set_list(std::vector<boost::shared_ptr<BitSet>> const& sets,
                             ProcessCompiler::Session const* session, bool wrap)
{
    std::ostringstream text;
    {
        // The printer is confined to this block, so it is destroyed before the text is read.
        ProcessCompiler::SessionPrinter printer(text, session, true, false, wrap ? 80 : -1);
        printer << "{" << PrettyPrinter::break_point;
        bool first = true;
        for (boost::shared_ptr<BitSet> const& set : PrettyPrinter::sets_in_text_order(session, sets)) {
            if (!first)
                printer << ", " << PrettyPrinter::break_point;
            first = false;
            // The pointer is dereferenced, so the list must hold no null sets.
            printer << PrettyPrinter::detail::EventSet{*set};
        }
        printer << "}";
        printer.flush_atoms(false);
    }
    return to_qstring(text.str());
}

} // namespace Corvane::GUI
