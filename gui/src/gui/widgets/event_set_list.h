#pragma once

// A list of event sets as the information panels show them: "{", each set as the session prints an event
// set, ", " between consecutive sets, then "}"; an empty list is "{}".

#include <vector>

#include <QString>

#include <boost/shared_ptr.hpp>

namespace Corvane {
class BitSet;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// wrap breaks lines at 80 columns, between the list's pieces and within a set where the set allows it.
// Any thread; the session must outlive the call.
QString print_event_set_list(std::vector<boost::shared_ptr<BitSet>> const& sets,
                             ProcessCompiler::Session const* session, bool wrap);

} // namespace Corvane::GUI
