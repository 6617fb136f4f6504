/*
 * Puts a single artificial root above another probeable and forwards nearly everything to it. The
 * inner pointer must not be null, as it is used unchecked.
 */
#include "gui/probe/singleton_prober.h"

#include "gui/divisible_node.h"

namespace Corvane::GUI {

SingletonProber::SingletonProber(Probeable* inner) : inner_(inner)
{
    transitions_.append({QString(), inner_});
}

SingletonProber::~SingletonProber()
{
    // The one transition points to this same object, so it is deleted here only.
    delete inner_;
}

bool SingletonProber::operator==(Probeable const& other) const
{
    if (auto const* singleton = dynamic_cast<SingletonProber const*>(&other))
        return *inner_ == *singleton->inner_;
    return *inner_ == other;
}

std::size_t SingletonProber::hash_code() const
{
    // Equal to its inner probeable, so it must hash alike.
    return inner_->hash_code();
}

QString SingletonProber::description() const
{
    return QStringLiteral("Root node");
}

std::unique_ptr<DivisibleNode> SingletonProber::divisible_node() const
{
    return inner_->divisible_node();
}

void SingletonProber::set_canceller(Canceller* canceller)
{
    inner_->set_canceller(canceller);
}

std::shared_ptr<ProcessCompiler::Session> const& SingletonProber::session() const
{
    return inner_->session();
}

} // namespace Corvane::GUI
