// The renderer over the graph layout program: the DOT text it writes, layouts by the real dot (also of
// labels with quotation marks and backslashes, of graphs wider than 100,000 points and under a locale
// with a decimal comma), the program's path, fake programs that fail, hang or never read, and a picture
// of a laid-out graph.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include <boost/graph/adjacency_list.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include "event_loop.h"
#include "gui/remote_graph_renderer.h"
#include "layout_fixtures.h"
#include "pictures.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {
namespace {

using Directed = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
using Undirected = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
using Testing::FakeLayoutProgram;
using Testing::read_fixture;

QFont courier()
{
    // Family and size reach the DOT text as fontname and fontsize, so the expected texts of
    // WritesDotText hold only with these two values.
    QFont font(QStringLiteral("Courier"));
    font.setPointSizeF(12);
    return font;
}

template <class Graph>
std::string dot_text(RemoteGraphRenderer<Graph> const& renderer)
{
    // The text goes to memory instead of a program's input, so a test can compare what the
    // renderer writes byte for byte with no layout involved.
    QString text;
    QTextStream stream(&text);
    renderer.output_graph(stream);
    stream.flush();
    return text.toStdString();
}

// Three states in a cycle, 0 -a-> 1 -b-> 2 -c-> 0, as a machine graph window lays it out: nodes half an
// inch wide at the given resolution.
struct Cycle {
    Directed graph{3};
    // Made in the constructor's body because the edges have to be in the graph first. As the
    // member declared after the graph, it is also destroyed before it.
    std::unique_ptr<RemoteGraphRenderer<Directed>> renderer;

    // The node size is handed over in pixels: 0.5 * dpi is 48 at 96 dpi, which is half an inch at
    // any resolution. The labels are indexed without a check, so a caller has to pass at least
    // three.
    explicit Cycle(double dpi, std::vector<QString> const& labels = {"a", "b", "c"})
    {
        boost::add_edge(0, 1, graph);
        boost::add_edge(1, 2, graph);
        boost::add_edge(2, 0, graph);
        renderer = std::make_unique<RemoteGraphRenderer<Directed>>(graph, "Machine Graph", courier(), 0.5 * dpi, dpi);
        std::size_t label = 0;
        // Boost walks the edges of a directed graph vertex by vertex, so 0 -> 1, 1 -> 2 and 2 -> 0
        // take the labels in the order given, whatever their text.
        for (auto [edge, end] = boost::edges(graph); edge != end; ++edge)
            renderer->add_edge_label(*edge, labels[label++]);
    }

    bool layout()
    {
        // Nobody cancels this one, so the tests that call layout() see the renderer's own answer:
        // true for a usable layout, false for a failed one.
        Canceller canceller;
        return renderer->layout(canceller);
    }
};

TEST(RemoteGraphRenderer, WritesDotText)
{
    Directed machine(2);
    boost::add_edge(0, 1, machine);
    RemoteGraphRenderer<Directed> machine_renderer(machine, "Machine Graph", courier(), 48, 96);
    machine_renderer.add_edge_label(*boost::edges(machine).first, "a");
    EXPECT_EQ(dot_text(machine_renderer), read_fixture("machine.dot"));

    Undirected communication(2);
    boost::add_edge(0, 1, communication);
    // Plain text nodes get the size 0 here, unlike the circles above, whose 48 pixels at 96 dpi
    // come to half an inch.
    RemoteGraphRenderer<Undirected> communication_renderer(communication, "Communication Graph", courier(), 0, 96);
    communication_renderer.node_shape = "plaintext";
    communication_renderer.vertex_labels[0] = "P";
    communication_renderer.vertex_labels[1] = "Q";
    EXPECT_EQ(dot_text(communication_renderer), read_fixture("plaintext.dot"));

    // No edges, an empty label, another root and resolution; quotation marks and backslashes escaped.
    Directed states(3);
    // 60 pixels at 120 dpi come to the width and height of 0.5 expected below: the text holds
    // inches, not pixels.
    RemoteGraphRenderer<Directed> states_renderer(states, "", courier(), 60, 120);
    states_renderer.root_vertex = 2;
    // An empty label leaves the attribute out, so vertex 0 is written in the same form as vertex
    // 2, which was given no label at all.
    states_renderer.vertex_labels[0] = "";
    // The label is c."x\y" once C++ has read the literal. In the DOT text each of its two
    // quotation marks and its backslash gets a backslash in front.
    states_renderer.vertex_labels[1] = "c.\"x\\y\"";
    EXPECT_EQ(dot_text(states_renderer), "digraph G {\n"
                                         "graph [xdotversion=\"1.7\",root=\"2\",fontname=\"Courier\",fontsize=\"12\","
                                         "dpi=\"120\"];\n"
                                         "node [shape=\"circle\",fontname=\"Courier\",fontsize=\"12\",width=\"0.5\","
                                         "height=\"0.5\"];\n"
                                         "edge [fontname=\"Courier\",fontsize=\"12\"];\n"
                                         "0[id=\"0\"];\n"
                                         "1[id=\"1\",label=\"c.\\\"x\\\\y\\\"\"];\n"
                                         "2[id=\"2\"];\n"
                                         "}\n");

    EXPECT_EQ(detail::output_attribute("dpi", 96.0), "dpi=\"96\"");
    EXPECT_EQ(detail::output_attribute("width", 0.5), "width=\"0.5\"");
    // Numbers keep six significant digits, so 1234567 is rounded and switches to an exponent.
    EXPECT_EQ(detail::output_attribute("width", 1234567.0), "width=\"1.23457e+06\"");
    // A ".." takes back the part before it: /a/b becomes /a, and then lib and dot_static are
    // appended.
    EXPECT_EQ(detail::path_append({"/a/b", "..", "lib", "dot_static"}), "/a/lib/dot_static");
}

TEST(RemoteGraphRenderer, LaysOutWithDot)
{
    // The three resolutions give the scales 1, 4/3 and 5/3, so a forgotten or doubled scaling
    // shows at the last two even though it would pass at 72.
    for (double const dpi : {72.0, 96.0, 120.0}) {
        SCOPED_TRACE(dpi);
        Cycle cycle(dpi);
        ASSERT_TRUE(cycle.layout());
        auto const& renderer = *cycle.renderer;
        XDotParser const& parser = *renderer.parser;
        QRectF const box = parser.graph_bounding_box();
        double const s = dpi / 72;
        EXPECT_EQ(renderer.scale, s);
        for (unsigned v = 0; v < 3; ++v) {
            QSizeF const size = parser.vertex_size(v);
            // Half an inch is 36 points at each resolution: the parser keeps dot's points, and the
            // renderer's scale alone turns them into pixels.
            EXPECT_NEAR(size.width(), 36, 0.01);
            EXPECT_NEAR(size.height(), 36, 0.01);
            QPointF const centre = parser.vertex_center(v);
            // In the layout y grows upwards and the box has a negative height, so top() is the
            // larger y and bottom() the smaller. That is why the two comparisons of y look
            // reversed.
            EXPECT_TRUE(centre.x() >= box.left() && centre.x() <= box.right() && centre.y() <= box.top() &&
                        centre.y() >= box.bottom());
        }
        // In the scene, the layout's top is y 0 and its bottom y = height × scale.
        auto const inside_scene = [&](QPointF const& point) {
            // The box's height is negative, hence the minus sign before it; without it no point
            // below the top edge would count as inside.
            return point.x() >= 0 && point.x() <= box.width() * s && point.y() >= 0 && point.y() <= -box.height() * s;
        };
        for (auto [edge, end] = boost::edges(cycle.graph); edge != end; ++edge) {
            // The parser knows edges by number, the renderer by Boost's edge descriptor. This map
            // joins the two, so both are asked about the same edge.
            unsigned const index = renderer.edge_indices.value(*edge);
            SCOPED_TRACE(index);
            QVector<QPointF> const spline = parser.edge_painter_path(index);
            EXPECT_GE(spline.size(), 4);
            // A chain of cubic Bézier curves has one starting point and three more for each curve:
            // 4, 7, 10 and so on.
            EXPECT_EQ(spline.size() % 3, 1);
            EXPECT_EQ(parser.edge_arrow_head(index).size(), 3);
            EXPECT_GT(parser.edge_label_rect(index).width(), 0);
            QPainterPath const path = renderer.edge_painter_path(*edge);
            // QPainterPath counts one element for the move and three for each cubic curve, so a
            // path built without loss has as many elements as the spline has points. It is fatal
            // because the loop below compares by element.
            ASSERT_EQ(path.elementCount(), spline.size());
            // Scene coordinates come from turning y over at the top of the box before scaling: a
            // point at the very top gets y 0.
            EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(spline[0].x() * s, (box.top() - spline[0].y()) * s));
            for (int i = 0; i < path.elementCount(); ++i)
                EXPECT_TRUE(inside_scene(path.elementAt(i))) << i;
            QPolygonF const head = renderer.edge_arrow_head(*edge);
            ASSERT_EQ(head.size(), 3);
            for (QPointF const& point : head)
                EXPECT_TRUE(inside_scene(point));
        }
    }
}

TEST(RemoteGraphRenderer, LabelsWithQuotationMarksAndBackslashes)
{
    // An event on a string value, and the printed form of a string that holds a quotation mark.
    Cycle cycle(96, {"c.\"x\\y\"", "c.\"a\\\"\"", "d"});
    ASSERT_TRUE(cycle.layout());
    // A width above zero shows that the label was read back from dot's answer; an edge without one
    // has an empty rectangle.
    for (unsigned e = 0; e < 3; ++e)
        EXPECT_GT(cycle.renderer->parser->edge_label_rect(e).width(), 0) << e;
}

TEST(RemoteGraphRenderer, GraphsWiderThanAHundredThousandPoints)
{
    Directed star(2200);
    // The 2199 leaves all hang from vertex 0 and so share one rank, which makes the layout grow in
    // width and not in height.
    for (unsigned leaf = 1; leaf < 2200; ++leaf)
        boost::add_edge(0, leaf, star);
    RemoteGraphRenderer<Directed> renderer(star, "Machine Graph", courier(), 48, 96);
    Canceller canceller;
    ASSERT_TRUE(renderer.layout(canceller));
    // Widths of this size can come with an exponent, such as 1.562e+05. A reader that stopped at
    // the e would give 1.562 here.
    EXPECT_EQ(renderer.parser->graph_bounding_box().width(), 156200);
}

TEST(RemoteGraphRenderer, LayoutUnderADecimalCommaLocale)
{
    // The layout to compare with has to be made before the locale changes.
    Cycle under_c(96);
    ASSERT_TRUE(under_c.layout());
    // With a null pointer setlocale only asks for the current name. The name is copied because a
    // later call may overwrite the buffer it points to.
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "tools/setup generates de_DE.UTF-8";
    Cycle under_de(96);
    bool const laid_out = under_de.layout();
    // The locale belongs to the whole process, so it goes back before the fatal check of the
    // result, which would otherwise leave the following tests with decimal commas.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(laid_out);
    XDotParser const& c = *under_c.renderer->parser;
    XDotParser const& de = *under_de.renderer->parser;
    // Exact equality is meant: the same graph has to give the same numbers, and a point read as
    // the end of a number would cut off the fractions.
    EXPECT_EQ(de.graph_bounding_box(), c.graph_bounding_box());
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(de.vertex_center(i), c.vertex_center(i));
        EXPECT_EQ(de.vertex_size(i), c.vertex_size(i));
        EXPECT_EQ(de.edge_painter_path(i), c.edge_painter_path(i));
        EXPECT_EQ(de.edge_arrow_head(i), c.edge_arrow_head(i));
        EXPECT_EQ(de.edge_label_rect(i), c.edge_label_rect(i));
    }
}

TEST(RemoteGraphRenderer, LayoutProgramPath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QString const application = root.filePath("app/bin");
    ASSERT_TRUE(QDir().mkpath(application));
    // With no application folder to look in, this is the fallback that the steps below expect
    // whenever nothing usable stands beside the application.
    QString const configured = detail::layout_program_path(QString());
    EXPECT_TRUE(QFileInfo(configured).isAbsolute() && QFileInfo(configured).isExecutable()) << configured.toStdString();

    // Permissions are set through the file's name, so a second call for the same path can turn a
    // file that is only readable into an executable one.
    auto const make_program = [](QString const& path, bool executable) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    };
    QString const installed = root.filePath("app/lib/dot_static");
    QString const development = root.filePath("app/dependencies/graphviz-vuvudi/bin/dot_static");
    EXPECT_EQ(detail::layout_program_path(application), configured);
    // A file that exists but cannot be executed does not count, so the answer stays the configured
    // program until the next step sets the permission.
    make_program(installed, false);
    EXPECT_EQ(detail::layout_program_path(application), configured);
    make_program(installed, true);
    EXPECT_EQ(detail::layout_program_path(application), installed);
    EXPECT_EQ(detail::layout_program_path("app/bin"), configured); // relative: not looked in
    // An app/dependencies folder by itself already turns the search away from app/lib: the
    // installed program is still there and executable, yet the configured one is chosen until the
    // development program exists.
    QDir().mkpath(root.filePath("app/dependencies"));
    EXPECT_EQ(detail::layout_program_path(application), configured);
    make_program(development, true);
    EXPECT_EQ(detail::layout_program_path(application), development);
}

TEST(RemoteGraphRenderer, FailingLayoutPrograms)
{
    struct Case {
        char const* what;
        char const* body;
        // Tells the two kinds of failure apart. A program that ends badly leaves the renderer
        // without a parser, while one that ends well with an unusable text leaves the parser that
        // rejected it.
        bool parser_kept;
    };
    // Each script first reads its whole input, so what is tested is how the program ends and not a
    // broken pipe. The crash goes to the shell itself ($$), with core files turned off.
    std::vector<Case> const cases{
        {"exits 1", "cat >/dev/null; exit 1", false},
        {"crashes", "cat >/dev/null; ulimit -c 0; kill -SEGV $$", false},
        {"prints garbage", "cat >/dev/null; echo garbage", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLayoutProgram fake(c.body);
        Cycle cycle(96);
        EXPECT_FALSE(cycle.layout());
        EXPECT_EQ(cycle.renderer->parser != nullptr, c.parser_kept);
    }

    // This path cannot be started at all, a different failure from a program that starts and then
    // ends badly.
    detail::set_layout_program_for_testing(QDir::temp().filePath("no-such-folder/dot_static"));
    Cycle cycle(96);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(cycle.layout());
    // A program that never started must be noticed at once, not after waiting for an answer that
    // cannot come.
    EXPECT_LT(timer.elapsed(), 1000);
    // No FakeLayoutProgram undoes this setting, so it is reset by hand. The checks above are not
    // fatal, so control gets here even when they fail.
    detail::set_layout_program_for_testing(QString());
}

TEST(RemoteGraphRenderer, OnePointSpline)
{
    // The spline has the count 1 and the single point (5, 6), in a box 20 points high, and there
    // is no arrow head.
    FakeLayoutProgram fake(
        "cat >/dev/null\n"
        "echo 'digraph G { graph [bb=\"0,0,10,20\"]; 0 -> 1 [_draw_=\"c 7 -#000000 B 1 5 6 \",id=0]; }'");
    Directed graph(2);
    boost::add_edge(0, 1, graph);
    RemoteGraphRenderer<Directed> renderer(graph, "", courier(), 48, 144);
    Canceller canceller;
    ASSERT_TRUE(renderer.layout(canceller));
    QPainterPath const path = renderer.edge_painter_path(*boost::edges(graph).first);
    // One point is enough to move to but not for a curve, so the path ends after its first
    // element.
    ASSERT_EQ(path.elementCount(), 1);
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    // 144 dpi make the scale 2: x is 5 * 2 = 10, and y is (20 - 6) * 2 = 28.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(10, 28));
    EXPECT_TRUE(renderer.edge_arrow_head(*boost::edges(graph).first).isEmpty());
}

// Cancelling 200 ms after the layout started, once the program runs: the program is killed and reaped,
// and the layout throws soon after, also while the program does not read its input.
TEST(RemoteGraphRenderer, CancellingKillsTheProgram)
{
    struct Case {
        char const* what;
        // Characters in each of the 1024 labels: 1024 of them make the 1 MiB, more than a pipe
        // usually holds, so the writing side has to wait. With 0 the labels stay empty and the
        // input is small.
        int label_length;
    };
    for (Case const c : {Case{"a program that sleeps", 0}, Case{"a program that never reads 1 MiB of input", 1024}}) {
        SCOPED_TRACE(c.what);
        // The number is written under another name and then renamed, so a file called pid is
        // complete as soon as it exists. Because of exec, sleep takes over the shell's process,
        // and the number stays that of the running program.
        FakeLayoutProgram fake("echo $$ > \"$DIR/pid.new\"; mv \"$DIR/pid.new\" \"$DIR/pid\"; exec sleep 60");
        QString const pid_path = QDir(fake.folder()).filePath("pid");
        // Turns a change in the folder into an event for this thread's loop, where the wait for
        // the pid file takes place.
        QFileSystemWatcher const watcher({fake.folder()});
        Directed graph(1024);
        RemoteGraphRenderer<Directed> renderer(graph, "", courier(), 48, 96);
        for (QString& label : renderer.vertex_labels)
            label = QString(c.label_length, 'x');
        Canceller canceller;
        std::exception_ptr error;
        QElapsedTimer since_start;
        since_start.start();
        // An exception that left the thread's function would end the whole test program, so it is
        // stored here and thrown again after the join.
        std::thread layout([&] {
            try {
                renderer.layout(canceller);
            } catch (...) {
                error = std::current_exception();
            }
        });
        // Not fatal on purpose: returning from the test while the thread is still joinable would
        // call std::terminate.
        EXPECT_TRUE(Testing::handle_events_until([&] { return QFile::exists(pid_path); }));
        // Sleeps for the rest of the 200 ms: 170 if the pid file came after 30. The maximum with 0
        // covers a start that took longer than that.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, 200 - since_start.elapsed())));
        QElapsedTimer since_cancel;
        since_cancel.start();
        canceller.cancel();
        // The join also orders the memory: only after it may this thread read error, which the
        // other one wrote.
        layout.join();
        // At once on an idle machine; the bound only tells a program left running (it sleeps for a
        // minute) from a loaded machine.
        EXPECT_LE(since_cancel.elapsed(), 20000);
        ASSERT_TRUE(error);
        EXPECT_THROW(std::rethrow_exception(error), CancelledException);

        QFile pid_file(pid_path);
        ASSERT_TRUE(pid_file.open(QIODevice::ReadOnly));
        pid_t const pid = pid_file.readAll().trimmed().toInt();
        ASSERT_GT(pid, 0);
        errno = 0;
        // Signal 0 sends nothing and only asks whether the process exists. A killed process that
        // nobody has waited for still exists, so ESRCH shows both the kill and the reaping.
        EXPECT_EQ(::kill(pid, 0), -1) << "the program is still there, maybe as a zombie";
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST(RemoteGraphRenderer, Utf8WhateverTheLocale)
{
    // A locale whose encoding lacks the label's characters, as under LANG=C.
    QTextCodec* const previous = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    // Makes sure the codec really loses these letters; otherwise the check at the end would pass
    // for a renderer that used the locale's encoding.
    ASSERT_EQ(QString::fromUtf8("αβ").toLocal8Bit(), "??");
    // Keeps the input as the program received it. The exit code 1 makes the layout fail, which
    // does not matter here, as only the input is compared.
    FakeLayoutProgram fake("cat > \"$DIR/input.dot\"; exit 1");
    Directed graph(1);
    RemoteGraphRenderer<Directed> renderer(graph, "", courier(), 48, 96);
    renderer.vertex_labels[0] = QString::fromUtf8("αβ");
    Canceller canceller;
    EXPECT_FALSE(renderer.layout(canceller));
    QTextCodec::setCodecForLocale(previous);
    QFile input(QDir(fake.folder()).filePath("input.dot"));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // The four bytes are αβ in UTF-8, two for each letter, spelled out so that the source file's
    // encoding plays no part.
    EXPECT_TRUE(input.readAll().contains("0[id=\"0\",label=\"\xce\xb1\xce\xb2\"];\n"));
}

TEST(RemoteGraphRenderer, PictureOfALaidOutCycle)
{
    Cycle cycle(96);
    ASSERT_TRUE(cycle.layout());
    auto const& renderer = *cycle.renderer;
    XDotParser const& parser = *renderer.parser;
    double const s = renderer.scale;
    double const top = parser.graph_bounding_box().top();
    QGraphicsScene scene;
    for (unsigned v = 0; v < 3; ++v) {
        // The parser's values are points with y upwards, so they are turned over and scaled by
        // hand here. Paths and arrow heads below come from the renderer and are in scene
        // coordinates already.
        QPointF const centre(parser.vertex_center(v).x() * s, (top - parser.vertex_center(v).y()) * s);
        QSizeF const size = parser.vertex_size(v) * s;
        scene.addEllipse(QRectF(centre - QPointF(size.width(), size.height()) / 2, size));
        auto* const name = scene.addSimpleText(QString::number(v), courier());
        name->setPos(centre - name->boundingRect().center());
    }
    std::vector<QString> const labels{"a", "b", "c"};
    for (auto [edge, end] = boost::edges(cycle.graph); edge != end; ++edge) {
        unsigned const index = renderer.edge_indices.value(*edge);
        scene.addPath(renderer.edge_painter_path(*edge));
        scene.addPolygon(renderer.edge_arrow_head(*edge), QPen(), QBrush(Qt::black));
        QRectF const box = parser.edge_label_rect(index);
        // The rectangle's y is the label's lower edge because y grows upwards, so its upper edge
        // is y + height. With top 121, y 57.4 and height 12 the text starts at 51.6 times the
        // scale.
        scene.addSimpleText(labels[index], courier())->setPos(box.x() * s, (top - box.y() - box.height()) * s);
    }
    QGraphicsView view(&scene);
    view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view.resize(320, 360);
    view.show();
    EXPECT_FALSE(Testing::save_picture(view, 70, "three_state_cycle").isEmpty());
}

} // namespace
} // namespace Corvane::GUI
