#pragma once
#include "Color.h"
#include "Signal.h"

#include <optional>
#include <string>

namespace velmora {

// A fade of a view's alpha, as the controller asked for it; a host animates it, a fake ignores it.
struct Fade {
    double to;
    double duration; // seconds
    double delay;    // seconds
};

// A view transition (for example the tip bubble's flip), run by the host around a change.
struct Transition {
    enum class Kind { flipFromBottom, flipFromTop, crossDissolve };
    Kind kind;
    double duration; // seconds
};

// What every element has. Controllers set properties; hosts observe `changed` and draw. The alpha
// read back is always the value after any running fade, so tests see the end state at once.
class View {
public:
    virtual ~View() = default;
    View() = default;
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    virtual const char *kind() const { return "view"; }

    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { assign(hidden_, hidden); }

    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { assign(alpha_, alpha); }

    // Moves the alpha to `to` over `seconds` after `delay`.
    void fade(double to, double seconds, double delay = 0)
    {
        alpha_ = to;
        faded.emit(Fade{to, seconds, delay});
        changed.emit();
    }

    void transition(Transition transition) { transitioned.emit(transition); }

    const std::optional<Color> &backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { assign(backgroundColor_, color); }

    Signal<> changed;
    Signal<const Fade &> faded;
    Signal<const Transition &> transitioned;

protected:
    template <typename T>
    void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        changed.emit();
    }

private:
    bool hidden_ = false;
    double alpha_ = 1.0;
    std::optional<Color> backgroundColor_;
};

struct Font {
    std::string family; // empty: the host's default
    double pointSize = 0; // 0: the host's default
    bool operator==(const Font &) const = default;
};

class Label : public View {
public:
    const char *kind() const override { return "label"; }

    const std::string &text() const { return text_; }
    void setText(std::string text) { assign(text_, text); }

    const Color &textColor() const { return textColor_; }
    void setTextColor(Color color) { assign(textColor_, color); }

    const Font &font() const { return font_; }
    void setFont(Font font) { assign(font_, font); }

private:
    std::string text_;
    Color textColor_ = Color::black();
    Font font_;
};

class ImageView : public View {
public:
    const char *kind() const override { return "image"; }

    // The asset name; empty shows no picture.
    const std::string &imageName() const { return imageName_; }
    void setImageName(std::string name) { assign(imageName_, name); }

private:
    std::string imageName_;
};

class Button : public View {
public:
    const char *kind() const override { return "button"; }

    const std::string &title() const { return title_; }
    void setTitle(std::string title) { assign(title_, title); }
    const std::string &imageName() const { return imageName_; }
    void setImageName(std::string name) { assign(imageName_, name); }

    // The user pressed it (hosts and tests call this).
    void tap() { tapped.emit(); }
    Signal<> tapped;

private:
    std::string title_;
    std::string imageName_;
};

class Switch : public View {
public:
    const char *kind() const override { return "switch"; }

    bool on() const { return on_; }
    // Set by the program: no `toggled`.
    void setOn(bool on) { assign(on_, on); }
    // The user flipped it (hosts and tests call this): the state changes, then `toggled` fires.
    void toggle(bool on)
    {
        setOn(on);
        toggled.emit(on);
    }
    Signal<bool> toggled;

private:
    bool on_ = false;
};

} // namespace velmora
