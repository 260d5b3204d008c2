/*
 * Builds the nodes of a bar at the top with up to three slots, each holding a clock, a date or
 * free text. On every build a temporary layout object first turns the filled slots into texts,
 * asking a child component with its own timer for a clock or date, then measures the texts and
 * places them. The theme decides between a black bar over the full width and a blurred capsule,
 * which shrinks to its content when exactly one slot is filled. Measuring and drawing share one
 * font and one wrap rule, so the space reserved matches the text drawn.
 */
#include "presentation/PreviewInfoOverlay.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/Graphemes.h"
#include "engine/AppState.h"
#include "presentation/ThemeColors.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

namespace {

const FontSpec slotFont{.size = PreviewInfoOverlay::fontSize, .weight = FontWeight::semibold};

// Glass: the capsule's padding around its content, its margins and the distance from the top edge.
constexpr double capsulePaddingX = 48;
constexpr double capsulePaddingY = 16;
constexpr double glassMarginX = 80;
constexpr double glassMarginTop = 60;
// Basic: the bar's padding around its row.
constexpr double barPaddingX = 60;
constexpr double barPaddingY = 24;

// The glass capsule: a thin material (what lies behind, blurred) under a dark tint.
constexpr double materialBlurRadius = 20;
constexpr Color capsuleTint{0, 0, 0, 0.3};
constexpr Color shadowColor{0, 0, 0, 0.5};
constexpr double shadowRadius = 8;
constexpr double shadowOffsetY = 4;

// The size of a slot's text, wrapped to `maxWidth` when it is wider.
std::pair<Size, std::optional<double>> measureSlot(const TextMeasurer& measurer, const std::string& text,
                                                   std::optional<double> maxWidth) {
    // The first measurement is unwrapped, and a second one is made only when that is too wide. The
    // second value returned is the wrap width to draw with, absent when the text fits; drawing
    // with another width could break the lines differently from the size measured here.
    Size size = measurer.measure(text, slotFont);
    if (maxWidth && size.width > *maxWidth)
        return {measurer.measure(text, slotFont, *maxWidth), *maxWidth};
    return {size, std::nullopt};
}

Node slotTextNode(const std::string& text, const Rect& rect, TextAlignment alignment,
                  std::optional<double> wrapWidth) {
    return Node{"text", TextNode{.rect = rect,
                                 .text = text,
                                 .font = slotFont,
                                 .color = white,
                                 .wrapWidth = wrapWidth,
                                 .alignment = alignment}};
}

// The clock or the date: its text as of the last tick of its own timer, which runs while it is on screen.
class OverlayTimeText : public Component {
  public:
    enum class Kind { clock, date };

    OverlayTimeText(const ViewEnvironment& env, Kind kind, Date now) : env_(env), kind_(kind) {
        // The text is set at once because the layout measures it before the first tick.
        refresh(now);
    }

    const std::string& text() const { return text_; }

    std::vector<Node> body(BuildContext& ctx) override {
        const Rect bounds = ctx.bounds();
        // The layout hands over only a rectangle, so the wrap width is worked out again from it.
        // Text that fitted is no wider than its bounds and stays unwrapped.
        auto [size, wrap] = measureSlot(ctx.services().text, text_, bounds.width);
        std::vector<Node> nodes;
        nodes.push_back(slotTextNode(text_, bounds, TextAlignment::center, wrap));
        return nodes;
    }

    void onAppear() override {
        const bool isClock = kind_ == Kind::clock;
        timer_ = services().loop.scheduleTimer(
            isClock ? PreviewInfoOverlay::clockInterval : PreviewInfoOverlay::dateInterval, true,
            [this] {
                // The time read now, not the tick's own time.
                refresh(services().loop.now());
                // The new text shows only when body runs again and reads it.
                setNeedsUpdate();
            },
            isClock ? PreviewInfoOverlay::clockTolerance : PreviewInfoOverlay::dateTolerance);
    }
    // The timer's callback uses this component, so it must not outlive the time on screen.
    void onDisappear() override { timer_.cancel(); }

  private:
    void refresh(Date now) {
        const OverlayDateFormat& format = kind_ == Kind::clock ? env_.clockFormat : env_.dateFormat;
        // The zone is read at each refresh, so a changed calendar zone takes effect at the next
        // tick.
        text_ = format.text(now, env_.appState.currentCalendar().zoneId());
    }

    const ViewEnvironment& env_;
    Kind kind_;
    std::string text_;
    Timer timer_;
};

struct SlotPlace {
    // Names the slot's node and also begins the key of its clock or date component.
    const char* key;
    TextAlignment alignment;
};

// The order is shared with the slots array and the views of OverlayLayout: index 0 is left, 1
// centre and 2 right in all three.
constexpr std::array<SlotPlace, 3> slotPlaces{{
    {"left", TextAlignment::leading},
    {"center", TextAlignment::center},
    {"right", TextAlignment::trailing},
}};

// A filled slot as drawn: its text, and the clock or date component that draws it (none for a text slot)
// under the node key `timeKey`.
struct SlotView {
    std::string text;
    // Not owned; the component comes from the build context, and this view is used only during the
    // same build.
    const OverlayTimeText* timeText = nullptr;
    const char* timeKey = "";
};

// Where content with `free` points to spare lies on a line with this alignment.
double alignedOffset(TextAlignment alignment, double free) {
    // With 100 points to spare the offset is 0 for leading, 50 for center and 100 for trailing.
    switch (alignment) {
        case TextAlignment::leading:
            return 0;
        case TextAlignment::center:
            return free / 2;
        case TextAlignment::trailing:
            break;
    }
    return free;
}

// Lives for one build only: the constructor resolves the slots to texts, and nodes() then measures
// and places them.
class OverlayLayout {
  public:
    OverlayLayout(BuildContext& ctx, const ViewEnvironment& env, const InfoOverlayData& data)
        : ctx_(ctx), theme_(data.theme) {
        // Pointers avoid copying the slots; an unfilled one leaves its entry in views_ empty.
        const std::array<const std::optional<InfoOverlaySlot>*, 3> slots{&data.slots.left, &data.slots.center,
                                                                         &data.slots.right};
        for (std::size_t index = 0; index < slots.size(); ++index) {
            if (*slots[index])
                views_[index] = view(env, slotPlaces[index].key, **slots[index]);
        }
    }

    std::vector<Node> nodes() {
        const double width = ctx_.size().width;
        std::vector<Node> nodes;
        if (theme_ == InfoOverlayTheme::basic) {
            // At a width of 1920 the row gets 1800 points, and the bar is 48 points higher than
            // the row.
            GroupNode row = this->row(width - 2 * barPaddingX);
            row.frame.x = barPaddingX;
            row.frame.y = barPaddingY;
            GroupNode bar{.frame = {0, 0, width, row.frame.height + 2 * barPaddingY}};
            bar.children.push_back(
                Node{"background", ColorNode{.rect = Rect::ofSize(bar.frame.size()), .color = black}});
            bar.children.push_back(Node{"row", std::move(row)});
            nodes.push_back(Node{"bar", std::move(bar)});
            return nodes;
        }

        // At a width of 1920 this leaves 1760 points; the lower bound keeps a very narrow screen
        // from giving a negative width.
        const double available = std::max(0.0, width - 2 * glassMarginX);
        // Set only when exactly one slot is filled. With none or several the capsule takes the
        // full available width.
        std::optional<std::size_t> single;
        if (std::count_if(views_.begin(), views_.end(), [](const auto& view) { return view.has_value(); }) ==
            1)
            single =
                static_cast<std::size_t>(std::find_if(views_.begin(), views_.end(),
                                                      [](const auto& view) { return view.has_value(); }) -
                                         views_.begin());
        GroupNode capsule{.clip = {ClipShape::capsule}};
        Node content;
        if (single) {
            // The capsule hugs the one slot and sits at its side of the bar.
            const SlotPlace& place = slotPlaces[*single];
            // The padding is taken off before measuring, so that even wrapped text leaves the
            // capsule within the margins.
            auto [size, wrap] = measureSlot(ctx_.services().text, views_[*single]->text,
                                            std::max(0.0, available - 2 * capsulePaddingX));
            GroupNode slot{.frame = {capsulePaddingX, capsulePaddingY, size.width, size.height}};
            slot.children.push_back(draw(*views_[*single], Rect::ofSize(size), place.alignment, wrap));
            content = Node{place.key, std::move(slot)};
            const Size capsuleSize{size.width + 2 * capsulePaddingX, size.height + 2 * capsulePaddingY};
            // For example, at a width of 1920 a text 200 wide makes a capsule of 296 and leaves
            // 1464 to spare. On the right it therefore starts at 80 + 1464 = 1544 and ends at
            // 1840, which is the margin of 80 from the edge.
            const double x = alignedOffset(place.alignment, available - capsuleSize.width);
            capsule.frame = {glassMarginX + x, glassMarginTop, capsuleSize.width, capsuleSize.height};
        } else {
            // The capsule spans the bar between its margins, the row inside it.
            GroupNode row = this->row(std::max(0.0, available - 2 * capsulePaddingX));
            row.frame.x = capsulePaddingX;
            row.frame.y = capsulePaddingY;
            capsule.frame = {glassMarginX, glassMarginTop, available, row.frame.height + 2 * capsulePaddingY};
            content = Node{"row", std::move(row)};
        }
        // The children are placed relative to the capsule, so this rectangle has its size but not
        // its position.
        const Rect inside = Rect::ofSize(capsule.frame.size());
        capsule.children.push_back(
            Node{"material", BackdropBlurNode{.rect = inside, .radius = materialBlurRadius}});
        capsule.children.push_back(Node{"tint", ColorNode{.rect = inside, .color = capsuleTint}});
        capsule.children.push_back(std::move(content));

        // The height reaches from the top edge to the capsule's lower edge, so it includes the top
        // margin. This and the shadow read the capsule's frame and must come before the capsule is
        // moved into the bar.
        GroupNode bar{.frame = {0, 0, width, capsule.frame.maxY()}};
        // The shadow is a sibling of the capsule because the capsule's clip would cut off what
        // falls outside it. Half the height as corner radius gives it the same rounded ends.
        bar.children.push_back(Node{"shadow", ShadowNode{.rect = capsule.frame,
                                                         .cornerRadius = capsule.frame.height / 2,
                                                         .color = shadowColor,
                                                         .dy = shadowOffsetY,
                                                         .blurRadius = shadowRadius}});
        bar.children.push_back(Node{"capsule", std::move(capsule)});
        nodes.push_back(Node{"bar", std::move(bar)});
        return nodes;
    }

  private:
    SlotView view(const ViewEnvironment& env, const std::string& place, const InfoOverlaySlot& slot) {
        auto timeText = [&](OverlayTimeText::Kind kind, const char* name) -> SlotView {
            // The key joins place and kind, as in left-clock, so two slots showing the same kind
            // get separate components.
            auto& component = ctx_.child<OverlayTimeText>(place + "-" + name, [&] {
                return std::make_unique<OverlayTimeText>(env, kind, ctx_.services().loop.now());
            });
            return {component.text(), &component, name};
        };
        switch (slot.kind()) {
            case InfoOverlaySlot::Kind::clock:
                return timeText(OverlayTimeText::Kind::clock, "clock");
            case InfoOverlaySlot::Kind::date:
                return timeText(OverlayTimeText::Kind::date, "date");
            case InfoOverlaySlot::Kind::text:
                break;
        }
        // Only free text is shortened and adapted to the theme; clock and date texts are used as
        // formatted.
        return {overlayText(slot.content(), theme_, env.localeId)};
    }

    Node draw(const SlotView& view, const Rect& rect, TextAlignment alignment,
              std::optional<double> wrap) const {
        // A clock or date ignores the alignment and wrap given here: it centres itself in the
        // rectangle, which is already cut to its text and placed at the slot's side.
        if (view.timeText)
            return ctx_.mount(*view.timeText, rect, view.timeKey);
        return slotTextNode(view.text, rect, alignment, wrap);
    }

    // Three columns of equal width with the spacing between them, each holding its slot at the slot's side
    // and centred vertically; as high as the highest slot.
    GroupNode row(double width) const {
        // A width of 1000 with a spacing of 50 would give columns of 300, starting at 0, 350 and
        // 700.
        const double columnWidth = std::max(0.0, (width - 2 * PreviewInfoOverlay::columnSpacing) / 3);
        std::array<std::pair<Size, std::optional<double>>, 3> sizes{};
        double height = 0;
        // All slots are measured before any is placed, since centring needs the height of the
        // highest one.
        for (std::size_t index = 0; index < views_.size(); ++index) {
            if (!views_[index])
                continue;
            sizes[index] = measureSlot(ctx_.services().text, views_[index]->text, columnWidth);
            height = std::max(height, sizes[index].first.height);
        }
        GroupNode row{.frame = {0, 0, width, height}};
        for (std::size_t index = 0; index < views_.size(); ++index) {
            const SlotPlace& place = slotPlaces[index];
            // An empty slot still gets its column, so the others keep their thirds of the row.
            GroupNode column{
                .frame = {static_cast<double>(index) * (columnWidth + PreviewInfoOverlay::columnSpacing), 0,
                          columnWidth, height}};
            if (views_[index]) {
                const Size size = sizes[index].first;
                // A text 100 wide in a column of 300 starts at 0, 100 or 200 depending on its
                // side.
                const double x = alignedOffset(place.alignment, columnWidth - size.width);
                column.children.push_back(draw(*views_[index],
                                               {x, (height - size.height) / 2, size.width, size.height},
                                               place.alignment, sizes[index].second));
            }
            row.children.push_back(Node{place.key, std::move(column)});
        }
        return row;
    }

    // Held by reference, so the layout must not be kept beyond the build that made it.
    BuildContext& ctx_;
    InfoOverlayTheme theme_;
    std::array<std::optional<SlotView>, 3> views_{};
};

}  // namespace

std::string overlayText(std::string_view content, InfoOverlayTheme theme, const std::string& localeId) {
    // Counting graphemes keeps a character made of several code points whole. The cut comes before
    // the change of case, so the limit applies to the content as entered, and capitals that take
    // more characters are not cut again.
    std::string shown = graphemePrefix(content, PreviewInfoOverlay::maxTextCharacters);
    return theme == InfoOverlayTheme::basic ? upperCased(shown, localeId) : shown;
}

std::vector<Node> PreviewInfoOverlay::body(BuildContext& ctx) {
    return OverlayLayout(ctx, env_, data_).nodes();
}

}  // namespace tarvello
