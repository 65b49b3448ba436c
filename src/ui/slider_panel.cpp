// The slider panel on screen: draws its rows over the picture in window pixels (origin at the
// top-left, y down) with GLUT bitmap text and immediate-mode bars, and turns mouse, drag and
// special-key events into edits of the selected row. Needs the window's context for render.
// Texts that overlap nothing come from a texture kept while they stay the same
// (slider_text_cache.h); the picture is the one that drawing them one by one makes.
#include <GL/freeglut.h>

#include <algorithm>
#include <utility>

#include "ui/slider_text_cache.h"
#include "ui/ui.h"

namespace {

Slider* currentEntry(SliderPanel& panel) {
  if (panel.current < 0 || panel.current >= static_cast<int>(panel.entries.size())) return nullptr;
  return panel.entries[panel.current];
}

struct SpecialKeyAction {
  int key;
  void (*apply)(SliderPanel& panel);
};

// UP and DOWN move the selection; the others act on the selected row.
const SpecialKeyAction specialKeyActions[] = {
    {GLUT_KEY_UP, [](SliderPanel& panel) { panel.SliderList::decrement(); }},
    {GLUT_KEY_DOWN, [](SliderPanel& panel) { panel.SliderList::increment(); }},
    {GLUT_KEY_LEFT,
     [](SliderPanel& panel) {
       if (Slider* entry = currentEntry(panel)) entry->decrement();
     }},
    {GLUT_KEY_RIGHT,
     [](SliderPanel& panel) {
       if (Slider* entry = currentEntry(panel)) entry->increment();
     }},
    {GLUT_KEY_HOME,
     [](SliderPanel& panel) {
       if (Slider* entry = currentEntry(panel)) entry->reset();
     }},
    {GLUT_KEY_END,
     [](SliderPanel& panel) {
       if (Slider* entry = currentEntry(panel)) entry->setPosition(1);
     }},
};

}  // namespace

SliderPanel::SliderPanel(const std::string& name) : SliderList(name), font(GLUT_BITMAP_9_BY_15) {}

void SliderPanel::beginOverlay() {
  const int windowWidth = glutGet(GLUT_WINDOW_WIDTH);
  const int windowHeight = glutGet(GLUT_WINDOW_HEIGHT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, static_cast<float>(windowHeight - 1), 0);
  glScalef(1, -1, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

void SliderPanel::drawText(float x, float y, const std::string& text, void* font) {
  glRasterPos2f(x, y);
  for (char c : text) glutBitmapCharacter(font, static_cast<unsigned char>(c));
}

namespace {

// Whether pixel columns [a0, a0 + aWidth] and [b0, b0 + bWidth] are apart, a column to spare.
bool apart(int a0, int aWidth, int b0, int bWidth) {
  return a0 + aWidth + 1 < b0 || b0 + bWidth + 1 < a0;
}

int textWidth(void* font, const std::string& text) {
  return glutBitmapLength(font, reinterpret_cast<const unsigned char*>(text.c_str()));
}

// Fonts whose glyphs stay inside a cell of this many pixel rows: rows at least that tall never
// share a pixel row. (GLUT's own height of these fonts adds a line gap.)
const std::pair<void*, int> glyphCellHeights[] = {
    {GLUT_BITMAP_9_BY_15, 15},
    {GLUT_BITMAP_8_BY_13, 13},
};

bool rowsApart(void* font, int rowHeight) {
  for (const auto& [known, cellHeight] : glyphCellHeights)
    if (known == font) return cellHeight <= rowHeight;
  return false;
}

// Whether every nested panel has this panel's row height and caches its texts too, so that the
// rows of all of them tile the panel's height.
bool nestedRowsTile(const SliderPanel& panel) {
  for (const Slider* entry : panel.entries) {
    const auto* nested = dynamic_cast<const SliderPanel*>(entry);
    if (nested &&
        (nested->rowHeight != panel.rowHeight || !nested->cacheText || !nestedRowsTile(*nested)))
      return false;
  }
  return true;
}

}  // namespace

void SliderPanel::render(int x, int y, bool shadow) {
  beginOverlay();
  std::vector<SliderText> cachedTexts;
  const bool caching = cacheText && !shadow && nestedRowsTile(*this) && sliderTextCache::usable();
  renderRows(x, y, shadow, caching ? &cachedTexts : nullptr);
  if (caching) sliderTextCache::draw(cachedTexts);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The rows under the overlay's matrices. With cachedTexts, a row's texts that share no pixel
// column with each other or the bar go there instead of to the screen.
// NOTE: rows never share pixel rows while the font's cells fit the row height, so a text apart
// from its own row's others is apart from everything the panel draws.
void SliderPanel::renderRows(int x, int y, bool shadow, std::vector<SliderText>* cachedTexts) {
  originX = x;
  originY = y;
  int r = y;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    Slider* entry = entries[i];
    if (entry->isList()) {
      // A nested list draws its own rows, indented, and takes no row of its own.
      if (auto* nested = dynamic_cast<SliderPanel*>(entry)) {
        if (cachedTexts)
          nested->renderRows(x + 10, r, false, cachedTexts);
        else
          nested->render(x + 10, r, false);
      }
      if (auto* list = dynamic_cast<SliderList*>(entry))
        r += rowHeight * static_cast<int>(list->entries.size());
      continue;
    }

    const float* color = i == current ? selectedColor : normalColor;
    const float textBaseline = static_cast<float>(r + textY);
    const std::string value = entry->valueText();
    if (cachedTexts && rowsApart(font, rowHeight)) {
      const int nameWidth = textWidth(font, entry->name);
      const int valueWidth = textWidth(font, value);
      if (apart(nameX, nameWidth, valueX, valueWidth) && apart(nameX, nameWidth, barX, barWidth) &&
          apart(valueX, valueWidth, barX, barWidth)) {
        using Placed = std::pair<int, const std::string*>;
        for (const auto& [left, text] : {Placed{nameX, &entry->name}, Placed{valueX, &value}}) {
          SliderText cached;
          cached.x = static_cast<float>(x + left);
          cached.y = textBaseline;
          std::copy(color, color + 3, cached.colour);
          cached.font = font;
          cached.text = *text;
          cachedTexts->push_back(cached);
        }
        glColor3fv(color);
        drawBar(x, r, entry->position());
        r += rowHeight;
        continue;
      }
    }
    // NOTE: each text is finished, shadow then colour, before the next one begins.
    if (shadow) {
      glColor3f(0, 0, 0);
      drawText(static_cast<float>(x + nameX - 1), textBaseline - 1, entry->name, font);
    }
    glColor3fv(color);
    drawText(static_cast<float>(x + nameX), textBaseline, entry->name, font);
    if (shadow) {
      glColor3f(0, 0, 0);
      drawText(static_cast<float>(x + valueX - 1), textBaseline - 1, value, font);
    }
    glColor3fv(color);
    drawText(static_cast<float>(x + valueX), textBaseline, value, font);

    drawBar(x, r, entry->position());
    r += rowHeight;
  }
}

// A row's bar in the current colour: its outline and the fill up to the position.
void SliderPanel::drawBar(int x, int r, float position) {
  const float left = static_cast<float>(x + barX);
  const float right = static_cast<float>(x + barX + barWidth);
  const float top = static_cast<float>(r + barY);
  const float bottom = static_cast<float>(r + barY + barHeight);
  glBegin(GL_LINE_LOOP);
  glVertex2f(left, top);
  glVertex2f(right, top);
  glVertex2f(right, bottom);
  glVertex2f(left, bottom);
  glEnd();
  glRectf(left, bottom, left + position * static_cast<float>(barWidth), top);
}

// The rows' vertical extent where the latest render drew them; a nested list counts as one row.
bool SliderPanel::insidePanel(int y) const {
  return y >= originY && y < originY + static_cast<int>(entries.size()) * rowHeight;
}

// NOTE: x is compared with the bar without originX: the program always draws the panel at
// x = 0. Other buttons and releases over the rows are taken without any change.
bool SliderPanel::mouse(int x, int y, int button, int state) {
  if (!insidePanel(y)) return false;
  const int row = (y - originY) / rowHeight;
  if (button != GLUT_LEFT_BUTTON || state != GLUT_DOWN) return true;
  current = row;
  if (x > barX && x < barX + barWidth) motion(x, y);
  return true;
}

// A drag edits the selected row wherever the pointer is within the panel's height.
bool SliderPanel::motion(int x, int y) {
  if (!insidePanel(y)) return false;
  Slider* entry = currentEntry(*this);
  if (!entry) return true;
  if (x < barX)
    entry->setPosition(0);
  else if (x > barX + barWidth)
    entry->setPosition(1);
  else
    entry->setPosition(static_cast<float>(x - barX) / static_cast<float>(barWidth));
  return true;
}

void SliderPanel::applySpecialKey(int key) {
  for (const SpecialKeyAction& action : specialKeyActions)
    if (action.key == key) action.apply(*this);
}

void SliderPanel::special(int key, int, int) {
  applySpecialKey(key);
  glutPostRedisplay();
}
