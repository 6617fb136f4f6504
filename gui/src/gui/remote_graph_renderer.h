#pragma once

// Lays out a graph with the external graph layout program (Graphviz's dot): writes the graph as DOT
// text, runs the program with "-Txdot" on it, parses what the program prints and turns the layout's
// coordinates into scene coordinates for the window that draws it. The graph windows create a renderer
// on their layout thread and read its results on the GUI thread once that thread has finished.
//
// The program's path is fixed: the dot_static beside the application when one is there, else the dot
// found when the build was configured; neither the search path nor script text chooses it. Labels come
// from scripts: every quoted value is escaped, and the text goes out as UTF-8 whatever the locale.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/graph/graph_traits.hpp>

#include <QByteArray>
#include <QFont>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include "gui/xdot_parser.h"

namespace Corvane {
class Canceller;
} // namespace Corvane

namespace Corvane::GUI {

namespace detail {

// name="value": backslashes and quotation marks in the value are escaped with a backslash, so that
// the layout program reads the value as it stands.
QString output_attribute(QString const& name, QString const& value);
// name="number", with at most six significant digits (96, 0.5, 1.23457e+06).
QString output_attribute(QString const& name, double value);
// The parts joined with the directory separator, cleaned (QDir::cleanPath).
QString path_append(QStringList const& parts);

// The layout program for an application in `application_dir`: dot_static in the lib folder beside
// the application's folder (in a development tree, in the bin folder of graphviz-vuvudi in the
// dependencies folder there) when that is an executable file, else the dot found when the build was
// configured. Empty when there is none. Only absolute paths are given: a relative application folder
// is not looked in.
QString layout_program_path(QString const& application_dir);
// The program that renderers run: the one set for testing, else layout_program_path of the running
// application's folder.
QString layout_program();
// Makes renderers run `path` (an absolute path) in place of the layout program; the empty text
// restores it. For tests, which swap in fake programs.
void set_layout_program_for_testing(QString const& path);

// Runs the layout program with the argument "-Txdot" and the DOT text on its standard input; its
// standard error goes to ours. The program's standard output when it ended normally with exit code 0;
// nothing when it could not start, crashed, was killed or exited with another code. Polls the canceller
// at least every 100 ms, also while the program does not read its input; once it is cancelled, kills
// the program, waits at most 30 s for it to end and throws CancelledException.
std::optional<QByteArray> run_layout_program(QByteArray const& dot_text, Canceller& canceller);

// The program's output up to its first NUL byte, as UTF-8 (ill-formed sequences replaced).
std::string xdot_text(QByteArray const& output);

} // namespace detail

// The layout of one graph. `Graph` offers the boost graph interface, found by argument lookup:
// vertices(g) and edges(g) as ranges, num_vertices(g), num_edges(g), source(e, g), target(e, g), and
// boost::graph_traits with vertex and edge descriptors that order (map keys); its vertex descriptors
// are the numbers 0 to n - 1. A directed graph is written as "digraph G {" with " -> ", an undirected
// one as "graph G {" with " -- ".
//
// The owner reads and writes the fields directly. It keeps the graph alive and unchanged while the
// renderer exists. One thread at a time: the layout thread builds and lays out, then the GUI thread
// reads.
template <class Graph>
class RemoteGraphRenderer {
public:
    using Vertex = typename boost::graph_traits<Graph>::vertex_descriptor;
    using Edge = typename boost::graph_traits<Graph>::edge_descriptor;
    static constexpr bool directed =
        std::is_convertible_v<typename boost::graph_traits<Graph>::directed_category, boost::directed_tag>;

    // Numbers the vertices and edges in the order of vertices(graph) and edges(graph); every label is
    // empty. `node_size` is in pixels (0 writes none), `dpi` the drawing resolution.
    RemoteGraphRenderer(Graph const& graph, QString const& title, QFont const& font, double node_size, double dpi);
    RemoteGraphRenderer(RemoteGraphRenderer const&) = delete;
    RemoteGraphRenderer& operator=(RemoteGraphRenderer const&) = delete;

    // Labels the edge; an edge the graph does not have labels the edge numbered 0, if any.
    void add_edge_label(Edge const& edge, QString const& text);

    // Writes the graph as DOT text.
    QTextStream& output_graph(QTextStream& out) const;

    // Runs the layout program. True when it ended normally with exit code 0 and its output parsed;
    // `parser` then holds the layout. A run whose program ended that way replaces `parser` whether or
    // not the output parsed. Throws CancelledException once the canceller is cancelled.
    bool layout(Canceller& canceller);

    // The edge's spline and arrow head in scene coordinates, after a successful layout; empty for an
    // edge the layout lacks. A spline of 3k + 1 points gives k cubic segments (incomplete ones are
    // left out); a spline of one point gives a path that only moves there.
    QPainterPath edge_painter_path(Edge const& edge) const;
    QPolygonF edge_arrow_head(Edge const& edge) const;

    Graph const& graph;
    QMap<Vertex, unsigned> vertex_indices;
    QMap<Edge, unsigned> edge_indices;
    // The DOT shape of every node.
    QString node_shape;
    // Kept for the owner; not written.
    QString graph_title;
    // Its family and point size are the font of the graph, its nodes and its edges.
    QFont font;
    double node_size;
    double dpi;
    // From the layout's points (1/72 inch) to scene pixels: dpi / 72.
    double scale;
    // By edge and vertex index; empty writes no label.
    QVector<QString> edge_labels;
    QVector<QString> vertex_labels;
    // The graph's root attribute.
    unsigned root_vertex;
    std::unique_ptr<XDotParser> parser;

private:
    // A layout point in the scene: x and y scaled, y measured down from the top of the layout.
    QPointF scene_point(QPointF const& point) const;
};

template <class Graph>
RemoteGraphRenderer<Graph>::RemoteGraphRenderer(Graph const& graph, QString const& title, QFont const& font,
                                                double node_size, double dpi)
    : graph(graph), node_shape(QStringLiteral("circle")), graph_title(title), font(font), node_size(node_size),
      dpi(dpi), scale(dpi / 72), edge_labels(static_cast<int>(num_edges(graph))),
      vertex_labels(static_cast<int>(num_vertices(graph))), root_vertex(0)
{
    unsigned index = 0;
    for (auto [vertex, end] = vertices(graph); vertex != end; ++vertex)
        vertex_indices.insert(*vertex, index++);
    index = 0;
    for (auto [edge, end] = edges(graph); edge != end; ++edge)
        edge_indices.insert(*edge, index++);
}

template <class Graph>
void RemoteGraphRenderer<Graph>::add_edge_label(Edge const& edge, QString const& text)
{
    unsigned const index = edge_indices[edge];
    if (index < static_cast<unsigned>(edge_labels.size()))
        edge_labels[static_cast<int>(index)] = text;
}

template <class Graph>
QTextStream& RemoteGraphRenderer<Graph>::output_graph(QTextStream& out) const
{
    using detail::output_attribute;
    QString const font_attributes = output_attribute(QStringLiteral("fontname"), font.family()) + ',' +
                                    output_attribute(QStringLiteral("fontsize"), font.pointSizeF());
    out << (directed ? "digraph G {\n" : "graph G {\n");
    out << "graph [" << output_attribute(QStringLiteral("xdotversion"), QStringLiteral("1.7")) << ','
        << output_attribute(QStringLiteral("root"), QString::number(root_vertex)) << ',' << font_attributes << ','
        << output_attribute(QStringLiteral("dpi"), dpi) << "];\n";
    out << "node [" << output_attribute(QStringLiteral("shape"), node_shape) << ',' << font_attributes;
    if (node_size != 0)
        out << ',' << output_attribute(QStringLiteral("width"), node_size / dpi) << ','
            << output_attribute(QStringLiteral("height"), node_size / dpi);
    out << "];\n";
    out << "edge [" << font_attributes << "];\n";
    for (int i = 0; i < vertex_labels.size(); ++i) {
        QString const index = QString::number(vertex_indices.value(static_cast<Vertex>(i)));
        out << index << '[' << output_attribute(QStringLiteral("id"), index);
        if (!vertex_labels[i].isEmpty())
            out << ',' << output_attribute(QStringLiteral("label"), vertex_labels[i]);
        out << "];\n";
    }
    for (auto [edge, end] = edges(graph); edge != end; ++edge) {
        unsigned const index = edge_indices.value(*edge);
        out << QString::number(vertex_indices.value(source(*edge, graph))) << (directed ? " -> " : " -- ")
            << QString::number(vertex_indices.value(target(*edge, graph))) << " ["
            << output_attribute(QStringLiteral("id"), QString::number(index));
        QString const label = edge_labels.value(static_cast<int>(index));
        if (!label.isEmpty())
            out << ',' << output_attribute(QStringLiteral("label"), label);
        out << "];\n";
    }
    out << "}\n";
    return out;
}

template <class Graph>
bool RemoteGraphRenderer<Graph>::layout(Canceller& canceller)
{
    QString text;
    QTextStream stream(&text);
    output_graph(stream);
    stream.flush();
    std::optional<QByteArray> const output = detail::run_layout_program(text.toUtf8(), canceller);
    if (!output)
        return false;
    parser = std::make_unique<XDotParser>(detail::xdot_text(*output));
    return parser->parse();
}

template <class Graph>
QPointF RemoteGraphRenderer<Graph>::scene_point(QPointF const& point) const
{
    return QPointF(point.x() * scale, (parser->graph_bounding_box().y() - point.y()) * scale);
}

template <class Graph>
QPainterPath RemoteGraphRenderer<Graph>::edge_painter_path(Edge const& edge) const
{
    QPainterPath path;
    if (!parser)
        return path;
    QVector<QPointF> const points = parser->edge_painter_path(edge_indices.value(edge));
    if (points.isEmpty())
        return path;
    path.moveTo(scene_point(points[0]));
    for (int i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(scene_point(points[i]), scene_point(points[i + 1]), scene_point(points[i + 2]));
    return path;
}

template <class Graph>
QPolygonF RemoteGraphRenderer<Graph>::edge_arrow_head(Edge const& edge) const
{
    QPolygonF polygon;
    if (!parser)
        return polygon;
    for (QPointF const& point : parser->edge_arrow_head(edge_indices.value(edge)))
        polygon.append(scene_point(point));
    return polygon;
}

} // namespace Corvane::GUI
