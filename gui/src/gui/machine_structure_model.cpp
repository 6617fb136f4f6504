#include "gui/machine_structure_model.h"

#include <QStandardItem>
#include <QStandardItemModel>

#include "lts/machine.h"
#include "sessions/session.h"

namespace Corvane::GUI {

QStandardItemModel* create_machine_structure_model(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                   boost::intrusive_ptr<Machine> const& machine,
                                                   bool hide_unknown_machines, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (QStandardItem* item : create_item_for_machine(session, machine, hide_unknown_machines, true))
        model->appendRow(item);
    return model;
}

QList<QStandardItem*> create_item_for_machine(std::shared_ptr<ProcessCompiler::Session> const&,
                                              boost::intrusive_ptr<Machine> const& machine, bool, bool)
{
    auto* item = new QStandardItem(QStringLiteral("<span class='machine'>Unknown</span>"));
    item->setData(QVariant::fromValue(static_cast<void*>(machine.get())), machine_structure_machine_role);
    return {item};
}

} // namespace Corvane::GUI
