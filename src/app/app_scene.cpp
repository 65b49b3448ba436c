// The shell's side of scenes: the scene of the running program (flame state,
// camera, slider rows, switches, render mode, palette in use) captured as a
// flame, a flame applied to the program, and the viewer's commands that save
// the scene to the next numbered file and open the latest one. Reading and
// writing files is scene/'s; a failed open changes nothing.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_internal.h"
#include "assets/assets.h"
#include "post/field_tone.h"
#include "post/tone_mapping.h"
#include "scene/scene.h"
#include "scene/scene_parameters.h"
#include "ui/ui.h"

namespace {

const char* const filePaletteName = "file";

// The palette an opened file or --palette PNG brought, uploaded after the
// built-in ones.
std::array<unsigned char, 768> filePalette{};

// The attributes of the last opened flame that the picture does not use,
// written back as read.
Flame openedAttributes;

// A file's brightness 4 is our tone rows' brightness 1; its gamma is the root that our
// display gamma is the power of (gamma 2 draws as the exponent 0.5).
constexpr double fileBrightnessPerRow = 4.0;

// Another tool's filter radius when its file names none.
constexpr double fieldFilterRadius = 0.5;

void captureToneAttributes(Flame& flame) {
  flame.fieldTone = fieldTone.on;
  flame.vibrancy = vibrancy;
  flame.highlightPower = highlightPower;
  flame.filter = renderFilterRadius;
  if (!fieldTone.on) {
    flame.brightness = brightness * fileBrightnessPerRow;
    flame.gamma = displayGamma > 0 ? 1.0 / displayGamma : flame.gamma;
    return;
  }
  flame.brightness = brightness;
  flame.gamma = displayGamma;
  flame.gammaThreshold = gammaThreshold;
  flame.estimatorRadius = fieldTone.estimatorRadius;
  flame.estimatorMinimum = fieldTone.estimatorMinimum;
  flame.estimatorCurve = fieldTone.estimatorCurve;
  flame.filterShape = filterShapeNames[fieldTone.filterShape];
  flame.supersample = fieldTone.supersample;
}

// Before the slider rows: what the rows do not hold, and the gamma threshold that files
// written before its row leave as it was.
void applyFieldTone(const Flame& flame) {
  fieldTone.on = flame.fieldTone;
  fieldTone.estimatorRadius = static_cast<float>(flame.estimatorRadius.value_or(9));
  fieldTone.estimatorMinimum = static_cast<float>(flame.estimatorMinimum);
  fieldTone.estimatorCurve = static_cast<float>(flame.estimatorCurve);
  fieldTone.filterShape = filterShapeIndex(flame.filterShape);
  fieldTone.supersample = std::clamp(flame.supersample, 1, largestSupersample);
  gammaThreshold =
      flame.fieldTone ? static_cast<float>(flame.gammaThreshold) : defaultGammaThreshold;
}

// Whether the scene carries any slider row's value (ours do; another tool's carry none).
bool givesRows(const ViewerState& viewer) {
  if (!viewer.transformRows.empty()) return true;
  for (const SceneParameter& parameter : sceneParameters())
    if (parameter.panelRow && viewer.find(parameter.name)) return true;
  return false;
}

// NOTE: our own files carry the rows themselves, which win; another tool's file sets them
// from its attributes: as they are where it is tone-mapped as that tool does, else in the
// terms of our own curve.
void applyToneAttributes(const Flame& flame) {
  if (flame.fieldTone)
    renderFilterRadius =
        static_cast<float>(std::max(flame.filter.value_or(fieldFilterRadius), 0.0));
  else
    renderFilterRadius = static_cast<float>(
        std::min(flame.filter.value_or(defaultFilterRadius), double{filterReach}));
  if (givesRows(flame.viewer)) return;
  vibrancy = static_cast<float>(flame.vibrancy);
  highlightPower = static_cast<float>(flame.highlightPower);
  if (flame.fieldTone) {
    brightness = static_cast<float>(flame.brightness);
    displayGamma = static_cast<float>(flame.gamma);
    return;
  }
  brightness = static_cast<float>(flame.brightness / fileBrightnessPerRow);
  if (flame.gamma > 0) displayGamma = static_cast<float>(1.0 / flame.gamma);
}

void keepUnusedAttributes(const Flame& from, Flame& to) {
  to.name = from.name;
  to.quality = from.quality;
  to.time = from.time;
  to.camZpos = from.camZpos;
  to.camPersp = from.camPersp;
  to.gammaThreshold = from.gammaThreshold;
  to.estimatorRadius = from.estimatorRadius;
  to.estimatorMinimum = from.estimatorMinimum;
  to.estimatorCurve = from.estimatorCurve;
  to.supersample = from.supersample;
  to.passes = from.passes;
  to.filterShape = from.filterShape;
  to.paletteMode = from.paletteMode;
  to.fieldTone = from.fieldTone;
}

std::array<unsigned char, 768> builtInPalette(int index) {
  char fileName[256];
  std::snprintf(fileName, sizeof fileName, "textures/%s.png", IfsSystem::paletteNames[index]);
  RgbImage image(0, 0);
  read_png_rgb(fileName, image);
  return paletteFromImage(image);
}

std::array<unsigned char, 768> paletteInUse() {
  int index = ifsSystem->paletteIndex;
  if (index >= 0 && index < IfsSystem::paletteCount) return builtInPalette(index);
  return filePalette;
}

// NOTE: a scene that gives switches gives them all; a key that is no switch starts off then.
void applyParameters(const ViewerState& viewer) {
  bool givesSwitches = false;
  for (const SceneParameter& parameter : sceneParameters())
    givesSwitches = givesSwitches || (parameterKey(parameter) >= 0 && viewer.find(parameter.name));
  if (givesSwitches) {
    for (bool& toggle : keyToggles) toggle = false;
  } else {
    // NOTE: a transition would replace the opened transforms at its next goal.
    keyToggles['i'] = false;
  }
  for (const SceneParameter& parameter : sceneParameters())
    if (const ParameterValue* value = viewer.find(parameter.name))
      setParameterValue(parameter, *value);
  if (viewer.find("float rendering")) floatRendering = floatRendering && varnHardware;
}

int builtInPaletteIndex(const std::string& name) {
  for (int i = 0; i < IfsSystem::paletteCount; ++i)
    if (name == IfsSystem::paletteNames[i]) return i;
  return -1;
}

void setCamera(const float translation[3], const float rotation[3]) {
  for (int i = 0; i < 3; ++i) {
    cameraTranslation[i] = smoothTranslation[i] = translation[i];
    cameraRotation[i] = smoothRotation[i] = rotation[i];
  }
}

// The rows of set 0's transforms: rot, trans and scale of each, the unused ones too.
std::vector<float> transformRows() {
  std::vector<float> rows;
  for (const IfsTransform& transform : ifsSystem->transformSets[0])
    for (const float* values : {transform.rot, transform.trans, transform.scale})
      rows.insert(rows.end(), values, values + 3);
  return rows;
}

void setTransformRows(const std::vector<float>& rows) {
  TransformSet& set = ifsSystem->transformSets[0];
  for (size_t i = 0; i < set.size() && (i + 1) * rowsPerTransform <= rows.size(); ++i) {
    const float* row = &rows[i * rowsPerTransform];
    std::copy(row, row + 3, set[i].rot);
    std::copy(row + 3, row + 6, set[i].trans);
    std::copy(row + 6, row + 9, set[i].scale);
  }
}

void applyViewer(const Flame& flame) {
  const ViewerState& viewer = flame.viewer;
  setTransformRows(viewer.transformRows);
  applyParameters(viewer);
  if (viewer.grid &&
      ((*viewer.grid)[0] != ifsSystem->width || (*viewer.grid)[1] != ifsSystem->height))
    std::fprintf(stderr,
                 "emberlace: the scene's grid %dx%d applies at start only; "
                 "keeping %dx%d\n",
                 (*viewer.grid)[0], (*viewer.grid)[1], ifsSystem->width, ifsSystem->height);
}

void applyPalette(const Flame& flame) {
  int index = flame.viewer.paletteName ? builtInPaletteIndex(*flame.viewer.paletteName) : -1;
  if (index >= 0)
    ifsSystem->paletteIndex = index;
  else if (flame.palette)
    usePaletteColours(*flame.palette);
}

}  // namespace

std::array<unsigned char, 768> paletteFromImage(const RgbImage& image) {
  std::array<unsigned char, 768> palette{};
  if (image.width < 1 || image.height < 1) return palette;
  for (size_t entry = 0; entry < 256; ++entry) {
    size_t column = (entry * 2 + 1) * static_cast<size_t>(image.width) / 512;
    for (int c = 0; c < 3; ++c) palette[entry * 3 + c] = image.pixels[column * 3 + c];
  }
  return palette;
}

void usePaletteColours(const std::array<unsigned char, 768>& palette) {
  filePalette = palette;
  ifsSystem->usePalette(palette);
}

Flame captureScene() {
  Flame flame;
  keepUnusedAttributes(openedAttributes, flame);
  flame.size = {windowWidth, windowHeight};
  describeView(cameraTranslation, cameraRotation, windowWidth, windowHeight, flame);
  for (int c = 0; c < 3; ++c) flame.background[c] = clearColor[c];
  captureToneAttributes(flame);
  const std::string variation = IfsSystem::variationName(variationIndex);
  setFlameTransforms(flame, ifsSystem->flameState(), &ifsSystem->transformSets[1],
                     &ifsSystem->transformSets[2], variation);
  flame.palette = paletteInUse();

  ViewerState& viewer = flame.viewer;
  viewer.transformRows = transformRows();
  for (const SceneParameter& parameter : sceneParameters())
    viewer.parameters[parameter.name] = parameterValue(parameter);
  const int palette = ifsSystem->paletteIndex;
  viewer.paletteName = palette >= 0 && palette < IfsSystem::paletteCount
                           ? IfsSystem::paletteNames[palette]
                           : filePaletteName;
  viewer.camera = {cameraTranslation[0], cameraTranslation[1], cameraTranslation[2],
                   cameraRotation[0],    cameraRotation[1],    cameraRotation[2]};
  viewer.transformCount = transformCount;
  viewer.grid = std::array<int, 2>{ifsSystem->width, ifsSystem->height};
  return flame;
}

// NOTE: the slider rows first, so that a transform's own values in the file win
// over the rows of set 0 that hold the same values.
void applyScene(const Flame& flame) {
  keepUnusedAttributes(flame, openedAttributes);
  applyFieldTone(flame);
  applyViewer(flame);
  ifsSystem->setFlameState(flameStateOf(flame));
  for (size_t i = 0; i < flame.transforms.size(); ++i) {
    const SceneTransform& transform = flame.transforms[i];
    if (transform.startValues)
      ifsSystem->transformSets[1][i] = transformFromValues(*transform.startValues);
    if (transform.goalValues)
      ifsSystem->transformSets[2][i] = transformFromValues(*transform.goalValues);
  }
  transformCount = static_cast<int>(ifsSystem->flameState().transforms.size());
  for (int c = 0; c < 3; ++c) clearColor[c] = static_cast<float>(flame.background[c]);
  applyToneAttributes(flame);

  if (flame.viewer.camera) {
    const std::array<float, 6>& camera = *flame.viewer.camera;
    setCamera(&camera[0], &camera[3]);
    framedPictureAspect = 0;
  } else {
    ViewFraming framing = frameFlame(flame, windowWidth, windowHeight);
    setCamera(framing.translation, framing.rotation);
    framedPictureAspect = framing.pictureAspect;
    framedPictureShare = framing.pictureShare;
  }
  applyPalette(flame);
}

bool openScene(const std::string& path, int flameIndex) {
  Flame flame;
  std::vector<std::string> warnings;
  std::string error;
  if (!readSceneFile(path, flameIndex, flame, warnings, error)) {
    std::fprintf(stderr, "emberlace: %s\n", printableText(error).c_str());
    return false;
  }
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "emberlace: %s\n", printableText(warning).c_str());
  applyScene(flame);
  ifsSystem->buildUpdateProgram(variationIndex, transformCount);
  iterationCounter = 0;
  std::printf("opened %s\n", path.c_str());
  std::fflush(stdout);
  return true;
}

void saveSceneCommand() {
  std::string name, error;
  if (!writeNumberedSceneFile(".", captureScene(), name, error)) {
    std::fprintf(stderr, "emberlace: cannot save the scene: %s\n", error.c_str());
    return;
  }
  std::printf("saved %s\n", name.c_str());
  std::fflush(stdout);
}

void openLatestSceneCommand() {
  std::string latest = latestNumberedSceneFile(".");
  if (latest.empty()) {
    std::fprintf(stderr, "emberlace: no emberlace-NNNN.flame here to open\n");
    return;
  }
  openScene(latest, 0);
}
