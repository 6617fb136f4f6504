#pragma once

// What the graph layout tests share: the texts that dot wrote, and fake layout programs.

#include <string>

#include <QString>
#include <QTemporaryDir>

namespace Corvane::GUI::Testing {

// The file of fixtures/ as it stands; fails the running test when it cannot be read.
std::string read_fixture(char const* name);

// A shell script in a fresh folder that renderers run in place of the layout program while this
// object lives. The script's body follows "#!/bin/sh"; "$DIR" in it is the folder.
class FakeLayoutProgram {
public:
    explicit FakeLayoutProgram(QString const& body);
    ~FakeLayoutProgram();
    FakeLayoutProgram(FakeLayoutProgram const&) = delete;
    FakeLayoutProgram& operator=(FakeLayoutProgram const&) = delete;

    QString folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

} // namespace Corvane::GUI::Testing
