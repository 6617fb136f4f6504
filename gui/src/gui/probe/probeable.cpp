#include "gui/probe/probeable.h"

namespace Corvane::GUI {

Probeable::~Probeable() = default;

uint qHash(QPointer<Probeable> const& probeable)
{
    return static_cast<uint>(probeable->hash_code());
}

bool operator==(QPointer<Probeable> const& left, QPointer<Probeable> const& right)
{
    // Asked both ways: a root wrapper equals the state it wraps but the state does not know the wrapper,
    // and the table compares in whichever order it likes, so equal keys would not always be found
    // together.
    return *left == *right || *right == *left;
}

} // namespace Corvane::GUI
