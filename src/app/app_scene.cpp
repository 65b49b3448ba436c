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

void captureToneAttributes(AppState& app, Flame& flame) {
  flame.fieldTone = app.fieldTone.on;
  flame.vibrancy = app.vibrancy;
  flame.highlightPower = app.highlightPower;
  flame.filter = app.renderFilterRadius;
  if (!app.fieldTone.on) {
    flame.brightness = app.brightness * fileBrightnessPerRow;
    flame.gamma = app.displayGamma > 0 ? 1.0 / app.displayGamma : flame.gamma;
    return;
  }
  flame.brightness = app.brightness;
  flame.gamma = app.displayGamma;
  flame.gammaThreshold = app.gammaThreshold;
  flame.estimatorRadius = app.fieldTone.estimatorRadius;
  flame.estimatorMinimum = app.fieldTone.estimatorMinimum;
  flame.estimatorCurve = app.fieldTone.estimatorCurve;
  flame.filterShape = filterShapeNames[app.fieldTone.filterShape];
  flame.supersample = app.fieldTone.supersample;
}

// Before the slider rows: what the rows do not hold, and the gamma threshold that files
// written before its row leave as it was.
void applyFieldTone(AppState& app, const Flame& flame) {
  app.fieldTone.on = flame.fieldTone;
  app.fieldTone.estimatorRadius = static_cast<float>(flame.estimatorRadius.value_or(9));
  app.fieldTone.estimatorMinimum = static_cast<float>(flame.estimatorMinimum);
  app.fieldTone.estimatorCurve = static_cast<float>(flame.estimatorCurve);
  app.fieldTone.filterShape = filterShapeIndex(flame.filterShape);
  app.fieldTone.supersample = std::clamp(flame.supersample, 1, largestSupersample);
  app.gammaThreshold =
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
void applyToneAttributes(AppState& app, const Flame& flame) {
  if (flame.fieldTone)
    app.renderFilterRadius =
        static_cast<float>(std::max(flame.filter.value_or(fieldFilterRadius), 0.0));
  else
    app.renderFilterRadius = static_cast<float>(
        std::min(flame.filter.value_or(defaultFilterRadius), double{filterReach}));
  if (givesRows(flame.viewer)) return;
  app.vibrancy = static_cast<float>(flame.vibrancy);
  app.highlightPower = static_cast<float>(flame.highlightPower);
  if (flame.fieldTone) {
    app.brightness = static_cast<float>(flame.brightness);
    app.displayGamma = static_cast<float>(flame.gamma);
    return;
  }
  app.brightness = static_cast<float>(flame.brightness / fileBrightnessPerRow);
  if (flame.gamma > 0) app.displayGamma = static_cast<float>(1.0 / flame.gamma);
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

std::array<unsigned char, 768> paletteInUse(AppState& app) {
  int index = app.ifsSystem->paletteIndex;
  if (index >= 0 && index < IfsSystem::paletteCount) return builtInPalette(index);
  return filePalette;
}

// NOTE: a scene that gives switches gives them all; a key that is no switch starts off then.
void applyParameters(AppState& app, const ViewerState& viewer) {
  bool givesSwitches = false;
  for (const SceneParameter& parameter : sceneParameters())
    givesSwitches = givesSwitches || (parameterKey(parameter) >= 0 && viewer.find(parameter.name));
  if (givesSwitches) {
    for (bool& toggle : app.keyToggles) toggle = false;
  } else {
    // NOTE: a transition would replace the opened transforms at its next goal.
    app.keyToggles['i'] = false;
  }
  for (const SceneParameter& parameter : sceneParameters())
    if (const ParameterValue* value = viewer.find(parameter.name))
      setParameterValue(app, parameter, *value);
  if (viewer.find("float rendering")) app.floatRendering = app.floatRendering && app.varnHardware;
}

int builtInPaletteIndex(const std::string& name) {
  for (int i = 0; i < IfsSystem::paletteCount; ++i)
    if (name == IfsSystem::paletteNames[i]) return i;
  return -1;
}

void setCamera(AppState& app, const float translation[3], const float rotation[3]) {
  for (int i = 0; i < 3; ++i) {
    app.cameraTranslation[i] = app.smoothTranslation[i] = translation[i];
    app.cameraRotation[i] = app.smoothRotation[i] = rotation[i];
  }
}

// The rows of set 0's transforms: rot, trans and scale of each, the unused ones too.
std::vector<float> transformRows(AppState& app) {
  std::vector<float> rows;
  for (const IfsTransform& transform : app.ifsSystem->transformSets[0])
    for (const float* values : {transform.rot, transform.trans, transform.scale})
      rows.insert(rows.end(), values, values + 3);
  return rows;
}

void setTransformRows(AppState& app, const std::vector<float>& rows) {
  TransformSet& set = app.ifsSystem->transformSets[0];
  for (size_t i = 0; i < set.size() && (i + 1) * rowsPerTransform <= rows.size(); ++i) {
    const float* row = &rows[i * rowsPerTransform];
    std::copy(row, row + 3, set[i].rot);
    std::copy(row + 3, row + 6, set[i].trans);
    std::copy(row + 6, row + 9, set[i].scale);
  }
}

void applyViewer(AppState& app, const Flame& flame) {
  const ViewerState& viewer = flame.viewer;
  setTransformRows(app, viewer.transformRows);
  applyParameters(app, viewer);
  if (viewer.grid &&
      ((*viewer.grid)[0] != app.ifsSystem->width || (*viewer.grid)[1] != app.ifsSystem->height))
    std::fprintf(stderr,
                 "emberlace: the scene's grid %dx%d applies at start only; "
                 "keeping %dx%d\n",
                 (*viewer.grid)[0], (*viewer.grid)[1], app.ifsSystem->width, app.ifsSystem->height);
}

void applyPalette(AppState& app, const Flame& flame) {
  int index = flame.viewer.paletteName ? builtInPaletteIndex(*flame.viewer.paletteName) : -1;
  if (index >= 0)
    app.ifsSystem->paletteIndex = index;
  else if (flame.palette)
    usePaletteColours(app, *flame.palette);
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

void usePaletteColours(AppState& app, const std::array<unsigned char, 768>& palette) {
  filePalette = palette;
  app.ifsSystem->usePalette(palette);
}

Flame captureScene(AppState& app) {
  Flame flame;
  keepUnusedAttributes(openedAttributes, flame);
  flame.size = {app.windowWidth, app.windowHeight};
  describeView(app.cameraTranslation, app.cameraRotation, app.windowWidth, app.windowHeight, flame);
  for (int c = 0; c < 3; ++c) flame.background[c] = app.clearColor[c];
  captureToneAttributes(app, flame);
  const std::string variation = IfsSystem::variationName(app.variationIndex);
  setFlameTransforms(flame, app.ifsSystem->flameState(), &app.ifsSystem->transformSets[1],
                     &app.ifsSystem->transformSets[2], variation);
  flame.palette = paletteInUse(app);

  ViewerState& viewer = flame.viewer;
  viewer.transformRows = transformRows(app);
  for (const SceneParameter& parameter : sceneParameters())
    viewer.parameters[parameter.name] = parameterValue(app, parameter);
  const int palette = app.ifsSystem->paletteIndex;
  viewer.paletteName = palette >= 0 && palette < IfsSystem::paletteCount
                           ? IfsSystem::paletteNames[palette]
                           : filePaletteName;
  viewer.camera = {app.cameraTranslation[0], app.cameraTranslation[1], app.cameraTranslation[2],
                   app.cameraRotation[0],    app.cameraRotation[1],    app.cameraRotation[2]};
  viewer.transformCount = app.transformCount;
  viewer.grid = std::array<int, 2>{app.ifsSystem->width, app.ifsSystem->height};
  return flame;
}

// NOTE: the slider rows first, so that a transform's own values in the file win
// over the rows of set 0 that hold the same values.
void applyScene(AppState& app, const Flame& flame) {
  keepUnusedAttributes(flame, openedAttributes);
  applyFieldTone(app, flame);
  applyViewer(app, flame);
  app.ifsSystem->setFlameState(flameStateOf(flame));
  for (size_t i = 0; i < flame.transforms.size(); ++i) {
    const SceneTransform& transform = flame.transforms[i];
    if (transform.startValues)
      app.ifsSystem->transformSets[1][i] = transformFromValues(*transform.startValues);
    if (transform.goalValues)
      app.ifsSystem->transformSets[2][i] = transformFromValues(*transform.goalValues);
  }
  app.transformCount = static_cast<int>(app.ifsSystem->flameState().transforms.size());
  for (int c = 0; c < 3; ++c) app.clearColor[c] = static_cast<float>(flame.background[c]);
  applyToneAttributes(app, flame);

  if (flame.viewer.camera) {
    const std::array<float, 6>& camera = *flame.viewer.camera;
    setCamera(app, &camera[0], &camera[3]);
    app.framedPictureAspect = 0;
  } else {
    ViewFraming framing = frameFlame(flame, app.windowWidth, app.windowHeight);
    setCamera(app, framing.translation, framing.rotation);
    app.framedPictureAspect = framing.pictureAspect;
    app.framedPictureShare = framing.pictureShare;
  }
  applyPalette(app, flame);
}

bool openScene(AppState& app, const std::string& path, int flameIndex) {
  Flame flame;
  std::vector<std::string> warnings;
  std::string error;
  if (!readSceneFile(path, flameIndex, flame, warnings, error)) {
    std::fprintf(stderr, "emberlace: %s\n", printableText(error).c_str());
    return false;
  }
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "emberlace: %s\n", printableText(warning).c_str());
  applyScene(app, flame);
  app.ifsSystem->buildUpdateProgram(app.variationIndex, app.transformCount);
  app.iterationCounter = 0;
  std::printf("opened %s\n", path.c_str());
  std::fflush(stdout);
  return true;
}

void saveSceneCommand(AppState& app) {
  std::string name, error;
  if (!writeNumberedSceneFile(".", captureScene(app), name, error)) {
    std::fprintf(stderr, "emberlace: cannot save the scene: %s\n", error.c_str());
    return;
  }
  std::printf("saved %s\n", name.c_str());
  std::fflush(stdout);
}

void openLatestSceneCommand(AppState& app) {
  std::string latest = latestNumberedSceneFile(".");
  if (latest.empty()) {
    std::fprintf(stderr, "emberlace: no emberlace-NNNN.flame here to open\n");
    return;
  }
  openScene(app, latest, 0);
}
