#include "core/console/commands/file_change.h"

#include <QEventLoop>

#include "core/session_action_tracker.h"

namespace Corvane::GUI {

void wait_for_file_change(SessionActionTracker& tracker)
{
    QEventLoop loop;
    // Connected before asking, so that the last action ending between a refusal
    // and the wait still ends the wait: the quit is queued to this thread.
    QMetaObject::Connection const connection = QObject::connect(
        &tracker, &SessionActionTracker::file_change_can_occur, &loop, [&loop] { loop.quit(); },
        Qt::QueuedConnection);
    while (!tracker.start_file_change())
        loop.exec();
    QObject::disconnect(connection);
}

} // namespace Corvane::GUI
