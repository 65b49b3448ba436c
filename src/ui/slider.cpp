// The slider rows: numeric rows that edit a bound variable within a range, and the list that
// holds rows and keeps one selected. Pure logic; drawing and input live in slider_panel.cpp.
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>

#include "ui/ui.h"

template <typename T>
NumericSlider<T>::NumericSlider(const std::string& name, T* variable, T defaultValue, T minValue,
                                T maxValue, T step)
    : Slider(name),
      value(variable ? variable : &ownValue),
      defaultValue(defaultValue),
      minValue(minValue),
      maxValue(maxValue),
      step(step) {
  *value = defaultValue;
}

template <typename T>
std::string NumericSlider<T>::valueText() const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(3);
  text << *value;
  return text.str();
}

template <typename T>
void NumericSlider<T>::reset() {
  *value = defaultValue;
}

template <typename T>
void NumericSlider<T>::increment() {
  *value += step;
  if (*value > maxValue) *value = maxValue;
}

template <typename T>
void NumericSlider<T>::decrement() {
  *value -= step;
  if (*value < minValue) *value = minValue;
}

// An empty range has no place to show; such a row reads as its minimum.
template <typename T>
float NumericSlider<T>::position() const {
  const float range = static_cast<float>(maxValue) - static_cast<float>(minValue);
  if (range == 0) return 0;
  return (static_cast<float>(*value) - static_cast<float>(minValue)) / range;
}

// NOTE: t is not clamped, and an int row truncates toward zero rather than rounding.
template <typename T>
void NumericSlider<T>::setPosition(float t) {
  const float range = static_cast<float>(maxValue) - static_cast<float>(minValue);
  *value = static_cast<T>(range * t + static_cast<float>(minValue));
}

// NOTE: one row a line, the value after the last blank, so that names with blanks ("rot x")
// read back; numbers in the C locale whatever the stream's.
template <typename T>
void NumericSlider<T>::write(std::ostream& out) const {
  std::ostringstream number;
  number.imbue(std::locale::classic());
  number << *value;
  out << name << ' ' << number.str() << '\n';
}

template <typename T>
void NumericSlider<T>::read(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return;
  const size_t blank = line.rfind(' ');
  if (blank == std::string::npos) return;
  std::istringstream number(line.substr(blank + 1));
  number.imbue(std::locale::classic());
  T read{};
  if (!(number >> read)) return;
  name = line.substr(0, blank);
  *value = read;
}

template class NumericSlider<int>;
template class NumericSlider<float>;

void SliderList::add(Slider* entry) {
  entries.push_back(entry);
  byName[entry->name] = entry;
  current = 0;
}

void SliderList::reset() {
  if (!entries.empty()) current = 0;
}

void SliderList::increment() {
  if (entries.empty()) return;
  current = (current + 1) % static_cast<int>(entries.size());
}

void SliderList::decrement() {
  if (entries.empty()) return;
  const int count = static_cast<int>(entries.size());
  current = (current - 1 + count) % count;
}

void SliderList::write(std::ostream& out) const {
  out << name << '\n';
  for (const Slider* entry : entries) entry->write(out);
}

void SliderList::read(std::istream& in) {
  std::getline(in, name);
  for (Slider* entry : entries) entry->read(in);
}
