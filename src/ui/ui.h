// The slider panel: rows that edit program variables through pointers, drawn over the picture
// with bitmap text and driven by mouse, drag and special keys. Knows nothing of what it edits.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class Slider {
 public:
  explicit Slider(const std::string& name) : name(name) {}
  virtual ~Slider() = default;
  virtual std::string valueText() const = 0;
  virtual void reset() = 0;
  virtual void increment() = 0;
  virtual void decrement() = 0;
  virtual float position() const = 0;
  virtual void setPosition(float t) = 0;
  virtual void write(std::ostream& out) const = 0;
  virtual void read(std::istream& in) = 0;
  virtual bool isList() const = 0;

  std::string name;
};

template <typename T>
class NumericSlider : public Slider {
 public:
  NumericSlider(const std::string& name, T* variable, T defaultValue, T minValue, T maxValue,
                T step);
  std::string valueText() const override;
  void reset() override;
  void increment() override;
  void decrement() override;
  float position() const override;
  void setPosition(float t) override;
  void write(std::ostream& out) const override;
  void read(std::istream& in) override;
  bool isList() const override { return false; }

  T ownValue{};
  T* value;
  T defaultValue, minValue, maxValue, step;
};

using IntSlider = NumericSlider<int>;
using FloatSlider = NumericSlider<float>;

class SliderList : public Slider {
 public:
  explicit SliderList(const std::string& name) : Slider(name) {}
  std::string valueText() const override { return "list"; }
  void reset() override;
  void increment() override;
  void decrement() override;
  float position() const override { return 0; }
  void setPosition(float) override {}
  void write(std::ostream& out) const override;
  void read(std::istream& in) override;
  bool isList() const override { return true; }

  void add(Slider* entry);

  std::vector<Slider*> entries;
  std::map<std::string, Slider*> byName;
  int current = -1;  // none while empty
};

struct SliderText;

class SliderPanel : public SliderList {
 public:
  explicit SliderPanel(const std::string& name);

  void render(int x, int y, bool shadow);
  bool mouse(int x, int y, int button, int state);
  bool motion(int x, int y);
  void special(int key, int x, int y);
  // The edit that special makes for a key, without the redisplay request.
  void applySpecialKey(int key);

  int barX = 250, barWidth = 250, barHeight = 10, nameX = 5, rowHeight = 15, valueX = 200,
      textY = 15, originX = 0, originY = 0, barY = 5;
  float selectedColor[3] = {1, 1, 1};
  float normalColor[3] = {0.75f, 0.75f, 0.75f};
  void* font;
  // Texts that overlap nothing are drawn from a texture kept while they stay the same.
  bool cacheText = true;

 private:
  void renderRows(int x, int y, bool shadow, std::vector<SliderText>* cachedTexts);
  void drawBar(int x, int r, float position);
  void beginOverlay();
  void drawText(float x, float y, const std::string& text, void* font);
  bool insidePanel(int y) const;
};
