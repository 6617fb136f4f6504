/*
 * Reads layout fixtures for tests and, while a FakeLayoutProgram lives, points the process-wide
 * layout program setting at a shell script made in its own temporary folder.
 */
#include "layout_fixtures.h"

#include <fstream>
#include <sstream>

#include <QFile>

#include <gtest/gtest.h>

#include "gui/remote_graph_renderer.h"

namespace Corvane::GUI::Testing {

std::string read_fixture(char const* name)
{
    std::ifstream file(std::string(CORVANE_GRAPH_LAYOUT_FIXTURES) + "/" + name, std::ios::binary);
    // A missing file fails the test without ending it, and the caller gets an empty string.
    EXPECT_TRUE(file.good()) << "cannot read the fixture " << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

FakeLayoutProgram::FakeLayoutProgram(QString const& body)
{
    EXPECT_TRUE(folder_.isValid());
    QString const path = folder_.filePath(QStringLiteral("fake-dot"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // Both places are filled in one pass, so a "%1" inside the body reaches the shell unchanged.
    script.write(QStringLiteral("#!/bin/sh\nDIR='%1'\n%2\n").arg(folder_.path(), body).toUtf8());
    script.close();
    // Without the execute bit the system would refuse to start the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    detail::set_layout_program_for_testing(path);
}

FakeLayoutProgram::~FakeLayoutProgram()
{
    detail::set_layout_program_for_testing(QString());
}

} // namespace Corvane::GUI::Testing
