/*
 * Builds a table that pairs the static meta-object of each of six classes with the signatures and
 * properties expected of it. The entries are plain data, so a check can walk the list without
 * creating any of the objects. No entry refers to another, and a member that is renamed, retyped
 * or given another parameter in its class needs the same edit in its entry here.
 */
#pragma once

// The meta-object contract of the six session objects (the action tracker, the interactive assertion,
// print statement and session, the GUI task and the GUI task monitor): what windows that connect by
// signature text and read properties by name rely on.

#include <vector>

#include "core/input/interactive_assertion.h"
#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/session_action_tracker.h"
#include "core/task.h"
#include "core/task_monitor.h"
#include "object_contract.h"

namespace Corvane::GUI::Testing {

// Builds a fresh vector on each call. It is inline because the body stands in a header, where a
// second source file including it would otherwise define the function twice.
inline std::vector<ObjectContract> session_object_contracts()
{
    // Each entry holds the meta-object, the signals, two further lists of methods and the
    // properties; an empty list keeps its place so that the later ones do not shift. Signatures
    // follow Qt's normalised form, with no space after a comma, and are matched as text, so
    // Corvane::Task* and Task* would be different types. A property reads name, type and, where it
    // can be set, "writable": compare "progress double writable" with "depth uint".
    return {
        {SessionActionTracker::staticMetaObject,
         {"session_created()", "file_change_can_occur()", "file_change_disallowed()", "shutdown_requested()",
          "shutdown_can_occur()"},
         {},
         {},
         {}},
        {InteractiveAssertion::staticMetaObject,
         {"compilation_will_start()", "compilation_finished(bool)", "checking_will_start()", "checking_finished(bool)",
          "new_sample_taken(std::pair<QTime,const Progress*>)", "status_changed(InteractiveAssertion::Status)"},
         {"request_cancel()"},
         {"take_sample()"},
         {"description QString", "status Status", "compilation_start_time QDateTime", "compilation_end_time QDateTime",
          "checking_start_time QDateTime", "checking_end_time QDateTime"}},
        {InteractivePrintStatement::staticMetaObject,
         {"evaluation_will_start()", "evaluation_finished(bool)", "status_changed(InteractivePrintStatement::Status)"},
         {"request_cancel()"},
         {},
         {}},
        {InteractiveSession::staticMetaObject,
         {"assertion_added(QSharedPointer<InteractiveAssertion>,bool)",
          "assertion_will_remove(QSharedPointer<InteractiveAssertion>)", "error_encountered(QString)", "file_loaded()",
          "file_is_modified_changed()", "file_name_changed()", "reload_will_happen()", "warning_encountered(QString)"},
         {},
         {"file_disk_changed(QString)"},
         {"file_name QString"}},
        {Task::staticMetaObject,
         {"finished(bool)", "status_changed(QString)", "progress_changed(double)", "message_output(QString)",
          "child_added(QSharedPointer<Task>)"},
         {"set_progress(double)", "set_status(QString)", "mark_as_finished()", "output_message(QString)"},
         {},
         {"name QString", "progress double writable", "status QString writable", "parent_Task QSharedPointer<Task>",
          "depth uint"}},
        {TaskMonitor::staticMetaObject,
         {"task_created(QSharedPointer<Task>)", "task_removed(QSharedPointer<Task>)", "_task_added(Corvane::Task*)",
          "_task_finished(Corvane::Task*)", "_task_message_output(Corvane::Task*,QString)",
          "_task_progress_updated(Corvane::Task*)", "_task_status_line_updated(Corvane::Task*)"},
         {},
         {"task_added_slot(Corvane::Task*)", "task_finished_slot(Corvane::Task*)",
          "task_message_output_slot(Corvane::Task*,QString)", "task_progress_updated_slot(Corvane::Task*)",
          "task_status_line_updated_slot(Corvane::Task*)"},
         {}},
    };
}

} // namespace Corvane::GUI::Testing
