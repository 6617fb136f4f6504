#include "gui/probe/probeable.h"

namespace Corvane::GUI {

Probeable::~Probeable() = default;

uint qHash(QPointer<Probeable> const& probeable)
{
    return static_cast<uint>(probeable->hash_code());
}

bool operator==(QPointer<Probeable> const& left, QPointer<Probeable> const& right)
{
    return *left == *right;
}

} // namespace Corvane::GUI
