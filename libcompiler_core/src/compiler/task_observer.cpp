#include "compiler/task_observer.h"

#include <boost/format.hpp>

#include "runtime/task.h"

namespace Corvane::ProcessCompiler {

void TaskObserver::job_scheduler_progress_updated(unsigned int completed, unsigned int outstanding)
{
    // In 64 bits, so that the sum of two counts cannot wrap.
    unsigned long long const total = static_cast<unsigned long long>(completed) + outstanding;
    if (total == 0)
        return;
    task_->set_progress(static_cast<double>(completed) / static_cast<double>(total));
    task_->set_status_line(boost::format("Constructed %1% of %2% machines") % completed % total);
}

} // namespace Corvane::ProcessCompiler
