// A plain list of drawing operations. Views build one per frame; the QPainter backend
// (Painter.hpp) is the only code that turns it into pixels. No toolkit types here, so tests can
// check what a view draws without drawing it.
//
// Coordinates are in points, origin top left, y growing downwards. Angles of arcs are in radians
// (growing clockwise in this y-down space); the rotation of the transform is in degrees.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hvl::draw {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;  // sRGB components 0...1
  static constexpr Color rgb255(int r, int g, int b, double alpha = 1.0) {
    return Color{r / 255.0, g / 255.0, b / 255.0, alpha};
  }
  constexpr Color at(double alpha) const { return Color{r, g, b, a * alpha}; }
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double maxX() const { return x + w; }
  double maxY() const { return y + h; }
  double midX() const { return x + w / 2; }
  double midY() const { return y + h / 2; }
  Rect insetBy(double d) const { return Rect{x + d, y + d, w - 2 * d, h - 2 * d}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Cap { Butt, Round, Square };
enum class Join { Miter, Round, Bevel };

struct Stroke {
  Color color;
  double width = 1;
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  double miterLimit = 10;
  std::vector<double> dash;  // on, off, ... in points; empty = solid
  double dashPhase = 0;
};

inline Stroke stroke(Color c, double width, Cap cap = Cap::Butt, Join join = Join::Miter) {
  Stroke s;
  s.color = c;
  s.width = width;
  s.cap = cap;
  s.join = join;
  return s;
}

// Fill first, then stroke, when both are present.
struct Paint {
  std::optional<Color> fill;
  std::optional<Stroke> stroke;
};

inline Paint fill(Color c) { return Paint{c, std::nullopt}; }
inline Paint outline(Stroke s) { return Paint{std::nullopt, std::move(s)}; }
inline Paint fillAndStroke(Color f, Stroke s) { return Paint{f, std::move(s)}; }

struct RectOp {
  Rect rect;
  double radius = 0;  // corner radius; 0 = square corners
  Paint paint;
};

struct EllipseOp {
  Rect rect;  // the ellipse inscribed in this rectangle
  Paint paint;
};

struct LineOp {
  Point from, to;
  Stroke stroke;
};

// One element of a path.
struct PathMove { Point p; };
struct PathLine { Point p; };
struct PathCubic { Point c1, c2, p; };
// A circular arc around centre from angle start to angle end (radians, clockwise when
// clockwise is true). It joins the current point with a line when one exists.
struct PathArc {
  Point centre;
  double radius = 0;
  double start = 0, end = 0;
  bool clockwise = true;
};
struct PathClose {};
using PathElement = std::variant<PathMove, PathLine, PathCubic, PathArc, PathClose>;

enum class FillRule { NonZero, EvenOdd };

struct PathOp {
  std::vector<PathElement> elements;
  Paint paint;
  FillRule rule = FillRule::NonZero;
};

// Fonts by family as registered with the toolkit (the bundle's fonts or system ones).
struct Font {
  std::string family;
  double size = 13;      // points
  int weight = 400;      // 100...900
  bool italic = false;
  double tracking = 0;   // extra space between letters, points
  bool underline = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// A piece of text in one font and colour; a run joins several without a gap.
struct Span {
  std::string text;  // UTF-8
  Font font;
  Color color;
};

enum class HAlign { Leading, Centre, Trailing };
enum class VAlign { Top, Centre, Bottom, Baseline };

// A run of text placed by an anchor point: horizontally its left edge, centre or right edge,
// vertically its top, centre, bottom or first baseline lies on the anchor. With a wrap width the
// text breaks into lines of at most that width, each aligned within it by halign. A backing colour
// fills the text's measured box grown by backingMargin on the left and right.
struct TextOp {
  std::vector<Span> spans;
  Point anchor;
  HAlign halign = HAlign::Leading;
  VAlign valign = VAlign::Centre;
  std::optional<double> wrapWidth;
  std::optional<Color> backing;
  double backingMargin = 0;
  double lineSpacing = 0;  // extra points between wrapped lines

  std::string text() const {
    std::string s;
    for (const auto& sp : spans) s += sp.text;
    return s;
  }
};

// A picture among the app's resources, by file name ("peep.png"), stretched into rect.
struct ImageOp {
  std::string resource;
  Rect rect;
};

// State: Save/Restore bracket transforms, opacity and clips.
struct SaveOp {};
struct RestoreOp {};
struct TranslateOp { double dx = 0, dy = 0; };
struct RotateOp { double degrees = 0; };
struct ScaleOp { double sx = 1, sy = 1; };
struct OpacityOp { double factor = 1; };  // multiplies the current opacity
struct ClipRectOp { Rect rect; double radius = 0; };

using Op = std::variant<RectOp, EllipseOp, LineOp, PathOp, TextOp, ImageOp, SaveOp, RestoreOp,
                        TranslateOp, RotateOp, ScaleOp, OpacityOp, ClipRectOp>;

class DisplayList {
 public:
  DisplayList() = default;
  DisplayList(double width, double height) : width_(width), height_(height) {}

  double width() const { return width_; }
  double height() const { return height_; }
  void setSize(double w, double h) {
    width_ = w;
    height_ = h;
  }

  const std::vector<Op>& ops() const { return ops_; }
  bool empty() const { return ops_.empty(); }
  std::size_t size() const { return ops_.size(); }

  DisplayList& add(Op op) {
    ops_.push_back(std::move(op));
    return *this;
  }
  // Appends another list's operations (inside a save/restore pair).
  DisplayList& append(const DisplayList& other) {
    ops_.push_back(SaveOp{});
    ops_.insert(ops_.end(), other.ops_.begin(), other.ops_.end());
    ops_.push_back(RestoreOp{});
    return *this;
  }

  DisplayList& rect(Rect r, double radius, Paint p) { return add(RectOp{r, radius, std::move(p)}); }
  DisplayList& ellipse(Rect r, Paint p) { return add(EllipseOp{r, std::move(p)}); }
  // A circle given by its centre and radius.
  DisplayList& circle(Point c, double radius, Paint p) {
    return add(EllipseOp{Rect{c.x - radius, c.y - radius, 2 * radius, 2 * radius}, std::move(p)});
  }
  DisplayList& line(Point a, Point b, Stroke s) { return add(LineOp{a, b, std::move(s)}); }
  DisplayList& polyline(const std::vector<Point>& pts, Stroke s) {
    PathOp op;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (i == 0) op.elements.push_back(PathMove{pts[i]});
      else op.elements.push_back(PathLine{pts[i]});
    }
    op.paint.stroke = std::move(s);
    return add(std::move(op));
  }
  DisplayList& polygon(const std::vector<Point>& pts, Paint p) {
    PathOp op;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      if (i == 0) op.elements.push_back(PathMove{pts[i]});
      else op.elements.push_back(PathLine{pts[i]});
    }
    op.elements.push_back(PathClose{});
    op.paint = std::move(p);
    return add(std::move(op));
  }
  DisplayList& path(std::vector<PathElement> els, Paint p, FillRule rule = FillRule::NonZero) {
    return add(PathOp{std::move(els), std::move(p), rule});
  }
  DisplayList& arc(Point centre, double radius, double start, double end, Stroke s,
                   bool clockwise = true) {
    PathOp op;
    op.elements.push_back(PathArc{centre, radius, start, end, clockwise});
    op.paint.stroke = std::move(s);
    return add(std::move(op));
  }
  DisplayList& text(std::string s, Font f, Color c, Point anchor, HAlign h = HAlign::Leading,
                    VAlign v = VAlign::Centre) {
    TextOp op;
    op.spans.push_back(Span{std::move(s), std::move(f), c});
    op.anchor = anchor;
    op.halign = h;
    op.valign = v;
    return add(std::move(op));
  }
  DisplayList& image(std::string resource, Rect r) { return add(ImageOp{std::move(resource), r}); }
  DisplayList& save() { return add(SaveOp{}); }
  DisplayList& restore() { return add(RestoreOp{}); }
  DisplayList& translate(double dx, double dy) { return add(TranslateOp{dx, dy}); }
  DisplayList& rotate(double degrees) { return add(RotateOp{degrees}); }
  DisplayList& scale(double sx, double sy) { return add(ScaleOp{sx, sy}); }
  DisplayList& opacity(double factor) { return add(OpacityOp{factor}); }
  DisplayList& clip(Rect r, double radius = 0) { return add(ClipRectOp{r, radius}); }

  // Operations of one kind, in drawing order (for tests and inspection).
  template <class T>
  std::vector<const T*> all() const {
    std::vector<const T*> out;
    for (const auto& op : ops_)
      if (const T* p = std::get_if<T>(&op)) out.push_back(p);
    return out;
  }
  // The texts drawn, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto* t : all<TextOp>()) out.push_back(t->text());
    return out;
  }

 private:
  double width_ = 0, height_ = 0;
  std::vector<Op> ops_;
};

}  // namespace hvl::draw
