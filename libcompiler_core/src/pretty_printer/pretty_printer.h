#pragma once

// The one printer of everything a user sees of a script. Text is gathered into
// unbreakable pieces; a line may break only between pieces, and only when a line
// width is set. Every line starts with the current indentation, a character
// allowance can cut the whole output short, colour escapes go straight to the
// stream without counting towards the column, and numbers follow the user's
// locale. Objects that print themselves derive from PrettyPrintable. The tokens
// that need a session (events, event sets, traces, behaviours, counterexamples)
// are printed by session_printing.h; this file needs no session.

#include <algorithm>
#include <cstdint>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace Corvane::PrettyPrinter {

// The state of printers that need nothing besides the object printed.
struct NullState {};

// The associativity of an operator, and the side of a binary operator an argument stands on.
enum Associativity : std::uint32_t { Left = 0, Right = 1, NonAssociative = 2 };

namespace detail {

// A terminal escape sequence; written only when colour is on.
struct Colour {
    std::string escape;
};
// Ends the line.
struct NewLine {};
// Ends the current piece: a line may break here.
struct BreakPoint {};

} // namespace detail

inline detail::Colour const red_colour{"\x1b[31m"};
inline detail::Colour const green_colour{"\x1b[32m"};
inline detail::Colour const end_colour{"\x1b[m"};
inline constexpr detail::NewLine new_line{};
inline constexpr detail::BreakPoint break_point{};

// The three characters of U+2026, which ends a piece cut by the allowance.
inline constexpr char const* ellipsis = "\xe2\x80\xa6";

// The user's default locale, or the classic one when the environment names a
// locale that is not installed.
std::locale const& user_locale();

// Prints into one stream. Used by one thread at a time; it owns nothing but its
// pieces, and the stream must outlive it.
template <class State, class Char = char, class Traits = std::char_traits<Char>>
class PrettyPrinter {
public:
    // Width and allowances: -1 for no limit.
    PrettyPrinter(std::ostream& stream, State state, bool no_colour = true, bool abbreviated = false,
                  std::int32_t width = -1)
        : stream_(stream), no_colour_(no_colour), abbreviated_(abbreviated), state_(state), width_(width)
    {}
    PrettyPrinter(PrettyPrinter const&) = delete;
    PrettyPrinter& operator=(PrettyPrinter const&) = delete;
    // Writes the waiting pieces without a line end.
    ~PrettyPrinter() { flush_atoms(false); }

    PrettyPrinter& operator<<(std::string const& text)
    {
        if (suppressed_ || remaining_ == 0)
            return *this;
        write_indentation_once();
        std::string::size_type start = 0;
        for (;;) {
            std::string::size_type const end = text.find('\n', start);
            if (end == std::string::npos) {
                current_piece_.append(text, start, std::string::npos);
                return *this;
            }
            current_piece_.append(text, start, end - start);
            *this << new_line;
            start = end + 1;
        }
    }
    PrettyPrinter& operator<<(char const* text) { return *this << std::string(text); }
    PrettyPrinter& operator<<(unsigned int number) { return *this << format_number(number); }
    PrettyPrinter& operator<<(unsigned long number) { return *this << format_number(number); }

    PrettyPrinter& operator<<(detail::NewLine const&)
    {
        if (suppressed_ || remaining_ == 0)
            return *this;
        if (!at_line_start_ || !current_piece_.empty() || !pieces_.empty())
            flush_atoms(true);
        return *this;
    }

    PrettyPrinter& operator<<(detail::BreakPoint const&)
    {
        end_piece();
        return *this;
    }

    // The escape goes into the text where it stands but takes no room: lines
    // break where they would without colour.
    PrettyPrinter& operator<<(detail::Colour const& colour)
    {
        if (suppressed_ || remaining_ == 0 || no_colour_)
            return *this;
        write_indentation_once();
        if (current_piece_.empty() && pieces_.empty())
            stream_ << colour.escape;
        else
            current_escapes_.push_back({current_piece_.size(), colour.escape});
        return *this;
    }

    // Appends one unbreakable piece, cut to the piece allowance.
    void add_atom(std::string const& piece) { add_atom(Piece{piece, {}}); }

    // Writes the waiting pieces, breaking lines at the width; ends the line when asked.
    // With nothing waiting and the line left open, a fresh line gets no indentation:
    // a printer destroyed at the start of a line leaves nothing behind.
    void flush_atoms(bool end_line)
    {
        end_piece();
        if (end_line || !pieces_.empty())
            write_indentation_once();
        for (Piece const& waiting : pieces_) {
            std::string const& piece = waiting.text;
            if (remaining_ == 0) {
                // Nothing more is printed, but colours are still reset.
                for (Escape const& escape : waiting.escapes)
                    stream_ << escape.text;
                continue;
            }
            // The first piece of a line stays on it, however wide.
            if (!at_line_start_ && column_ + piece.size() > static_cast<std::uint32_t>(width_)) {
                stream_ << '\n';
                stream_.flush();
                at_line_start_ = true;
                stream_ << std::string(indentation_, ' ');
                indentation_written_ = true;
                column_ = indentation_;
            }
            write_piece(waiting);
            at_line_start_ = false;
            if (remaining_ > 0) {
                std::int64_t const left = std::int64_t{remaining_} - static_cast<std::int64_t>(piece.size());
                remaining_ = left <= 0 ? 0 : static_cast<std::int32_t>(left);
            }
            column_ += piece.size();
        }
        if (end_line) {
            stream_ << '\n';
            stream_.flush();
            indentation_written_ = false;
            at_line_start_ = true;
            column_ = 0;
        }
        pieces_.clear();
    }

    // The number in decimal, digits grouped as the user's locale groups them.
    static std::string format_number(std::uint64_t number)
    {
        std::ostringstream text;
        text.imbue(user_locale());
        text << std::fixed << number;
        return text.str();
    }

    State const& state() const { return state_; }
    std::ostream& stream() { return stream_; }

    bool abbreviated() const { return abbreviated_; }
    void set_abbreviated(bool abbreviated) { abbreviated_ = abbreviated; }
    bool colour() const { return !no_colour_; }
    void set_colour(bool colour) { no_colour_ = !colour; }
    std::int32_t width() const { return width_; }
    void set_width(std::int32_t width) { width_ = width; }
    bool suppressed() const { return suppressed_; }
    void set_suppressed(bool suppressed) { suppressed_ = suppressed; }

    // The character allowance of the whole output: -1 unlimited, 0 exhausted.
    std::int32_t remaining() const { return remaining_; }
    void set_remaining(std::int32_t remaining) { remaining_ = remaining; }
    bool exhausted() const { return remaining_ == 0; }
    // The characters left for new pieces: -1 unlimited.
    std::int32_t piece_allowance() const { return piece_allowance_; }
    void set_piece_allowance(std::int32_t allowance) { piece_allowance_ = allowance; }

    std::uint32_t indentation() const { return indentation_; }
    void set_indentation(std::uint32_t indentation) { indentation_ = indentation; }
    // Raise or lower the indentation by one step of 4.
    void indent() { indentation_ += 4; }
    void outdent() { indentation_ = indentation_ >= 4 ? indentation_ - 4 : 0; }

private:
    // A colour escape at a byte offset of a piece's text.
    struct Escape {
        std::size_t offset;
        std::string text;
    };
    struct Piece {
        std::string text;
        std::vector<Escape> escapes;
    };

    // The current piece becomes a waiting piece; escapes without text join the last waiting piece.
    void end_piece()
    {
        if (!current_piece_.empty() && piece_allowance_ != 0)
            add_atom(Piece{current_piece_, std::move(current_escapes_)});
        else if (!current_escapes_.empty())
            keep_escapes(std::move(current_escapes_));
        current_piece_.clear();
        current_escapes_.clear();
    }

    void keep_escapes(std::vector<Escape> escapes)
    {
        if (pieces_.empty()) {
            for (Escape const& escape : escapes)
                stream_ << escape.text;
            return;
        }
        Piece& last = pieces_.back();
        for (Escape& escape : escapes)
            last.escapes.push_back({last.text.size(), std::move(escape.text)});
    }

    void add_atom(Piece piece)
    {
        if (piece_allowance_ == 0) {
            keep_escapes(std::move(piece.escapes));
            return;
        }
        if (piece_allowance_ > 0 && piece.text.size() > static_cast<std::uint64_t>(piece_allowance_)) {
            piece.text.resize(piece_allowance_ - 1);
            for (Escape& escape : piece.escapes)
                escape.offset = std::min(escape.offset, piece.text.size());
            piece.text += ellipsis;
        }
        if (piece_allowance_ > 0) {
            std::int64_t const left = std::int64_t{piece_allowance_} - static_cast<std::int64_t>(piece.text.size());
            piece_allowance_ = left < 0 ? 0 : static_cast<std::int32_t>(left);
        }
        pieces_.push_back(std::move(piece));
    }

    void write_piece(Piece const& piece)
    {
        std::size_t written = 0;
        for (Escape const& escape : piece.escapes) {
            stream_.write(piece.text.data() + written, static_cast<std::streamsize>(escape.offset - written));
            stream_ << escape.text;
            written = escape.offset;
        }
        stream_.write(piece.text.data() + written, static_cast<std::streamsize>(piece.text.size() - written));
    }

    void write_indentation_once()
    {
        if (indentation_written_)
            return;
        indentation_written_ = true;
        stream_ << std::string(indentation_, ' ');
        column_ = indentation_;
    }

    std::ostream& stream_;
    bool no_colour_;
    bool abbreviated_;
    std::int32_t remaining_ = -1;
    State state_;
    std::string current_piece_;
    std::vector<Escape> current_escapes_;
    std::vector<Piece> pieces_;
    std::uint32_t indentation_ = 0;
    bool indentation_written_ = false;
    std::int32_t width_;
    bool suppressed_ = false;
    bool at_line_start_ = true;
    std::int32_t piece_allowance_ = -1;
    // Characters on the current line; kept across flushes, so that a colour
    // escape, which flushes, never moves a line break.
    std::uint64_t column_ = 0;
};

// An object that prints itself through a printer over State. Implementations
// say who owns them and which threads may print them.
template <class State, class Char = char, class Traits = std::char_traits<Char>>
class PrettyPrintable {
public:
    using Printer = PrettyPrinter<State, Char, Traits>;

    PrettyPrintable() = default;
    PrettyPrintable(PrettyPrintable const&) = default;
    PrettyPrintable& operator=(PrettyPrintable const&) = default;
    virtual ~PrettyPrintable() = default;

    virtual Printer& pretty_print(Printer& printer) const = 0;

    // The whole object on unlimited lines, without a final line end.
    std::string to_string(State state, bool abbreviated) const
    {
        std::ostringstream text;
        {
            Printer printer(text, state, true, abbreviated, -1);
            pretty_print(printer);
            printer.flush_atoms(false);
        }
        return text.str();
    }
};

} // namespace Corvane::PrettyPrinter
