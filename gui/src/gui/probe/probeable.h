#pragma once

// What the probe window explores: a process whose transitions the user walks by
// hand. The console hands one to the window, which owns it.

#include <QStringList>

namespace Corvane::GUI {

// Owned through std::unique_ptr by whoever holds it.
class Probeable {
public:
    virtual ~Probeable();

    // The errors met while making the process; empty when it can be explored.
    virtual QStringList errors() const = 0;
};

} // namespace Corvane::GUI
