#pragma once

// The item model of a machine's compiled hierarchy: one row per machine (high-level machines over their
// components, compressed machines over the machine they were made from, explicit machines as leaves), each
// an HTML cell with the machine's name and a description of its sizes and compression figures.

#include <memory>

#include <QList>

#include <boost/intrusive_ptr.hpp>

class QObject;
class QStandardItem;
class QStandardItemModel;

namespace Corvane {
class Machine;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// The data role of each row that holds the raw pointer (void*) of the machine the row stands for. The row
// holds no reference: the caller keeps the top machine alive, and it holds its components.
inline constexpr int machine_structure_machine_role = 0x0100 + 1; // Qt::UserRole + 1

// GUI thread only. A new one-column model, child of `parent`, whose top-level rows are the items of the
// machine (one row, or its components' rows when it is hidden; the top machine never is). With
// `hide_unknown_machines`, an unnamed machine below the top that has components is replaced by their rows.
// The machine must not be null.
QStandardItemModel* create_machine_structure_model(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                   boost::intrusive_ptr<Machine> const& machine,
                                                   bool hide_unknown_machines, QObject* parent);

// The items of one machine with their subtrees, owned by the caller: one item, or the items of its
// components when the machine is hidden. `root` marks the top machine, whose row also carries the combined
// compression figure of the whole hierarchy.
QList<QStandardItem*> create_item_for_machine(std::shared_ptr<ProcessCompiler::Session> const& session,
                                              boost::intrusive_ptr<Machine> const& machine, bool hide_unknown_machines,
                                              bool root);

} // namespace Corvane::GUI
