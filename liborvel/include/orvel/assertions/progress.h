#pragma once

// How far a check has got: a snapshot taken when the assertion is asked. Each
// kind of search reports its own class.

#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT Progress {
public:
    Progress();
    virtual ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
};

} // namespace Orvel::Assertions
