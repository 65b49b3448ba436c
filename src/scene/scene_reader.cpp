// Reading fractal-flame XML: every <flame> element at any depth (or one <flame>
// as the root), each flame's attributes, its <xform>s, <symmetry> elements and
// optional <finalxform>, and its palette elements. libxml2 parses; this file
// walks the tree and reads attributes through the tables of
// scene_attributes.cpp and scene_variations.cpp, the palette through scene_palette.cpp and what
// needs the whole flame through scene_field_rules.cpp. A flame without emberlace_ attributes is
// another tool's and takes the field's defaults. Unknown attributes are ignored; a variation we
// lack is dropped with a warning. Refuses documents with a document type declaration (no entities
// are expanded), and anything deeper than libxml2's default depth limit.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "flame/flame_state.h"
#include "scene/scene_internal.h"

namespace {

// libxml2 allocates the string and it must go back through xmlFree, so it is copied first. A null
// result, as for an empty attribute, becomes empty text.
std::string attributeText(xmlDocPtr doc, xmlAttrPtr attribute) {
  xmlChar* value = xmlNodeListGetString(doc, attribute->children, 1);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

std::string nodeName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The type is compared first, so that text and comment nodes are turned away before their names
// are looked at.
bool isElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(nodeName(node).c_str(), name) == 0;
}

std::string where(const xmlNode* node) {
  return nodeName(node) + " (line " + std::to_string(xmlGetLineNo(node)) + ")";
}

// What one call of parseFlames shares among its helpers, across all flames of the document. The
// document is borrowed: parseFlames frees it. Dropped variations are a set, so a name used by many
// transforms is reported once, in alphabetical order; notes keep the order in which they were met.
struct ReadContext {
  xmlDocPtr doc;
  std::set<std::string> droppedVariations;
  std::vector<std::string> notes;  // other warnings, each once
};

// An empty warning is passed over, so callers can hand on the string of a helper that had nothing
// to say without testing it.
void note(ReadContext& context, const std::string& warning) {
  if (!warning.empty() &&
      std::find(context.notes.begin(), context.notes.end(), warning) == context.notes.end())
    context.notes.push_back(warning);
}

// Copies names and values in document order, so the palette readers need no libxml2 types.
ElementAttributes attributesOf(ReadContext& context, xmlNodePtr node) {
  ElementAttributes attributes;
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
    attributes.emplace_back(reinterpret_cast<const char*>(attribute->name),
                            attributeText(context.doc, attribute));
  return attributes;
}

// Tells an attribute that was given from one that was left out, which the parsed value cannot show
// once a default is in place.
bool hasAttribute(xmlNodePtr node, const char* name) {
  return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// A whole number attribute of <flame> that the reader itself applies; fallback when absent.
bool wholeAttribute(ReadContext& context, xmlNodePtr node, const char* name, long fallback,
                    long& out, std::string& error) {
  out = fallback;
  for (const auto& [attribute, text] : attributesOf(context, node)) {
    std::string why;
    if (attribute == name && !parseWhole(text, -1000000, 1000000, out, why)) {
      error = where(node) + ": " + name + ": " + why;
      return false;
    }
  }
  return true;
}

// A flame of ours carries emberlace_ attributes on itself or its transforms.
bool writtenByUs(xmlNodePtr flame) {
  // The number 10 is the length of the prefix, so only the start of the name is compared.
  auto ours = [](xmlNodePtr node) {
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
      if (std::strncmp(reinterpret_cast<const char*>(attribute->name), "emberlace_", 10) == 0)
        return true;
    return false;
  };
  if (ours(flame)) return true;
  // Only direct children count. A single prefixed attribute on any of these transforms is enough
  // to keep readFlame from applying another tool's defaults.
  for (xmlNodePtr child = flame->children; child; child = child->next)
    if ((isElement(child, "xform") || isElement(child, "finalxform")) && ours(child)) return true;
  return false;
}

// Each attribute is tried first as a known transform attribute, then as one of a variation, and
// otherwise is perhaps a variation we lack. A bad value in either of the first two fails the whole
// flame; an unknown name never does.
bool readTransform(ReadContext& context, xmlNodePtr node, bool isFinal, SceneTransform& transform,
                   std::string& error) {
  bool hasCoefs = false;
  std::vector<std::string> unknown;  // numeric attributes of no known name
  std::vector<std::string> variationsThere;
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    const std::string text = attributeText(context.doc, attribute);
    std::string why;
    if (TransformAttributeReader read = findTransformAttribute(name)) {
      if (!read(text, transform, why)) {
        error = where(node) + ": " + name + ": " + why;
        return false;
      }
      // Reached only after the value was read without error, so hasCoefs means that usable coefs
      // are there.
      hasCoefs |= name == "coefs";
      continue;
    }
    bool ok = true;
    // Two answers come back: the result says whether the name was recognised, ok whether its value
    // could be read. A false ok therefore matters only inside this branch.
    if (readVariationAttribute(name, text, transform, ok, why)) {
      if (!ok) {
        error = where(node) + ": " + name + ": " + why;
        return false;
      }
      if (findVariationUse(name).variation >= 0) variationsThere.push_back(name);
      continue;
    }
    double ignored = 0;
    // Only a name that is neither ignored nor prefixed, and whose text is a number, is suspected:
    // an unknown attribute of 0.5 is collected, one holding a word is not.
    if (!isIgnoredTransformAttribute(name) && name.rfind("emberlace_", 0) != 0 &&
        parseNumber(text, ignored, why))
      unknown.push_back(name);
  }
  if (!hasCoefs) {
    error = where(node) + " has no coefs";
    return false;
  }
  // A final transform is exempt from this test. A weight of exactly 0 is accepted.
  if (!isFinal && transform.weight < 0) {
    error = where(node) + ": weight " + formatDouble(transform.weight) + " is below 0";
    return false;
  }
  // Decided after the loop because it needs both complete lists, and attributes may come in any
  // order.
  for (const std::string& name : missingVariations(unknown, variationsThere))
    context.droppedVariations.insert(name);
  return true;
}

// Looks a name up in three tables in turn: the flame's own attributes, the scene parameters, then
// the viewer's attributes without their prefix. A name found in none leaves ok true and so is
// ignored.
bool readFlameAttributes(ReadContext& context, xmlNodePtr node, Flame& flame, std::string& error) {
  for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    const std::string text = attributeText(context.doc, attribute);
    std::string why;
    bool ok = true;
    if (FlameAttributeReader read = findFlameAttribute(name)) {
      ok = read(text, flame, why);
    } else if (const SceneParameter* parameter = findParameterAttribute(name)) {
      // The value is assigned, replacing any that is there, while the readers of the old
      // positional forms only add what is missing. So the named attribute wins whichever of the
      // two comes first.
      ok = readParameterValue(*parameter, text, flame.viewer.parameters[parameter->name], why);
    } else if (name.rfind("emberlace_", 0) == 0) {
      if (ViewerAttributeReader read = findViewerAttribute(name.substr(10)))
        ok = read(text, flame.viewer, why);
    }
    if (!ok) {
      error = where(node) + ": " + name + ": " + why;
      return false;
    }
  }
  // Clamping waits until all attributes are read, so that a value which a named attribute has
  // replaced causes no warning.
  std::vector<std::string> clamped;
  clampTransformRows(flame.viewer.transformRows, clamped);
  clampParameterValues(flame.viewer.parameters, clamped);
  for (const std::string& warning : clamped) note(context, warning);
  return true;
}

// The palette elements into entries, in document order.
bool readPaletteChild(ReadContext& context, xmlNodePtr node, PaletteEntries& entries,
                      std::string& error) {
  const ElementAttributes attributes = attributesOf(context, node);
  std::string why, warning;
  bool ok = true;
  if (isElement(node, "color")) {
    ok = readColorElement(attributes, entries, why);
  } else if (isElement(node, "colors")) {
    ok = readColorsElement(attributes, entries, why);
  } else {
    // Only a "palette" element is left here, as readFlame passes no other kind. Its colours may
    // stand in the element's text, which libxml2 returns as a copy to be freed.
    xmlChar* content = xmlNodeGetContent(node);
    const std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    ok = readPaletteElement(attributes, text, entries, warning, why);
  }
  if (!ok) error = where(node) + ": " + why;
  // Only readPaletteElement can have set a warning; for the other two kinds it is empty and is
  // skipped.
  note(context, warning);
  return ok;
}

bool readPaletteAttributes(ReadContext& context, xmlNodePtr node, const PaletteEntries& entries,
                           Flame& flame, std::string& error) {
  // An absent attribute leaves these values, so palette="-1" means the same as no palette
  // attribute, and hue="0" the same as no hue.
  long number = -1;
  double hue = 0;
  for (const auto& [name, text] : attributesOf(context, node)) {
    std::string why;
    if ((name == "palette" && !parseWhole(text, -1, 1 << 30, number, why)) ||
        (name == "hue" && !parseNumber(text, hue, why))) {
      error = where(node) + ": " + name + ": " + why;
      return false;
    }
  }
  std::string warning;
  finishPalette(entries, number, hue, flame, warning);
  note(context, warning);
  return true;
}

// Returns true for the bad case, unlike the readers around it, and sets error then. Exactly
// maxTransformCount passes; the final transform is kept elsewhere and does not count.
bool tooManyTransforms(xmlNodePtr node, const Flame& flame, std::string& error) {
  if (flame.transforms.size() <= static_cast<size_t>(maxTransformCount)) return false;
  error = where(node) + " has more than " + std::to_string(maxTransformCount) +
          " xforms; at most " + std::to_string(maxTransformCount) + " are shown";
  return true;
}

// Attributes come first, then the children in document order, then the steps that need all of
// them: palette, defaults, solo and the check of the whole flame. On failure the flame is left
// half filled, and parseFlames discards it.
bool readFlame(ReadContext& context, xmlNodePtr node, Flame& flame, std::string& error) {
  if (!readFlameAttributes(context, node, flame, error)) return false;
  PaletteEntries entries;
  std::vector<TransformOrigin> origins;
  TransformOrigin finalOrigin;
  int made = 0;  // transforms so far, in document order
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    // NOTE: counted as they come, so that a file of many xforms or symmetries stops early.
    if (tooManyTransforms(node, flame, error)) return false;
    // Taken before the element is read, and so before made goes up. In a flame with xform,
    // finalxform, xform the places are 0, 1 and 2, although the second xform is at index 1 of
    // flame.transforms.
    const TransformOrigin origin{hasAttribute(child, "weight"), hasAttribute(child, "color"), made};
    if (isElement(child, "xform")) {
      flame.transforms.emplace_back();
      if (!readTransform(context, child, false, flame.transforms.back(), error)) return false;
      // origins gets one entry for each entry of flame.transforms, in the same order; whatever
      // adds a transform here must add its origin too.
      origins.push_back(origin);
      ++made;
    } else if (isElement(child, "finalxform")) {
      if (flame.finalTransform) {
        error = where(child) + ": a flame has one finalxform at most";
        return false;
      }
      SceneTransform final;
      if (!readTransform(context, child, true, final, error)) return false;
      // NOTE: as the field does, a final transform's chaos goes to the ordinary one before it.
      if (!final.chaos.empty() && !flame.transforms.empty())
        flame.transforms.back().chaos = final.chaos;
      // Cleared whether or not there was an ordinary transform to take it, so the final transform
      // never carries chaos of its own.
      final.chaos.clear();
      flame.finalTransform = final;
      finalOrigin = origin;
      ++made;
    } else if (isElement(child, "symmetry")) {
      std::vector<SceneTransform> added;
      std::string why, warning;
      xmlChar* kind = xmlGetProp(child, reinterpret_cast<const xmlChar*>("kind"));
      // A missing kind becomes empty text, and symmetryTransforms decides what that means.
      const std::string kindText = kind ? reinterpret_cast<const char*>(kind) : "";
      xmlFree(kind);
      if (!symmetryTransforms(kindText, added, warning, why)) {
        error = where(child) + ": kind: " + why;
        return false;
      }
      note(context, warning);
      // One element can add several transforms, each with a place of its own. They are marked as
      // having both weight and color, since their values do not come from attributes that could be
      // missing.
      for (const SceneTransform& transform : added) {
        flame.transforms.push_back(transform);
        origins.push_back(TransformOrigin{true, true, made++});
      }
    } else if (isElement(child, "color") || isElement(child, "colors") ||
               isElement(child, "palette")) {
      if (!readPaletteChild(context, child, entries, error)) return false;
    }
  }
  // The palette can be finished only now: its elements may stand anywhere among the children, and
  // the number and hue are combined with all of them.
  if (!readPaletteAttributes(context, node, entries, flame, error)) return false;
  // Runs while origins still matches flame.transforms entry for entry, before the solo step has
  // the flame.
  if (!writtenByUs(node)) applyOtherToolDefaults(flame, origins, finalOrigin);
  long solo = -1;
  if (!wholeAttribute(context, node, "soloxform", -1, solo, error)) return false;
  applySoloTransform(flame, solo);
  // The test in the loop runs before each element is read, so what the last element added has not
  // been counted yet.
  if (tooManyTransforms(node, flame, error)) return false;
  if (flame.transforms.empty()) {
    error = where(node) + " has no xform";
    return false;
  }
  std::string why;
  if (!checkWholeFlame(flame, why)) {
    error = where(node) + ": " + why;
    return false;
  }
  return true;
}

// Every <flame> under node, at any depth, in document order.
bool readFlamesUnder(ReadContext& context, xmlNodePtr node, std::vector<Flame>& flames,
                     std::string& error) {
  // Does not look inside a <flame> for further ones. The recursion through other elements can go
  // no deeper than the tree, whose depth libxml2 has already limited.
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (isElement(child, "flame")) {
      // The flame is read in place; readFlame has no access to the vector, so the reference to its
      // last element stays valid.
      flames.emplace_back();
      if (!readFlame(context, child, flames.back(), error)) return false;
    } else if (child->type == XML_ELEMENT_NODE && !readFlamesUnder(context, child, flames, error)) {
      return false;
    }
  }
  return true;
}

// A real function is needed, since a null handler makes libxml2 go back to its default, which
// prints to stderr.
void ignoreXmlMessage(void*, const char*, ...) {}
void ignoreXmlError(void*, xmlErrorPtr) {}

// libxml2 records its last error even when the handlers discard it. This must be asked before
// another parse replaces the record.
std::string lastXmlError() {
  const xmlError* last = xmlGetLastError();
  if (!last || !last->message) return "not well-formed XML";
  std::string message = last->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // libxml2 names its own option as the remedy; say what is wrong instead.
  if (message.rfind("Excessive depth", 0) == 0) message = "elements nested too deeply";
  return "not XML: line " + std::to_string(last->line) + ": " + message;
}

// True for a length of 0 as well. It goes by length, so the text need not end in a zero byte;
// strchr also finds the terminator of its own string, so a zero byte counts as space.
bool onlySpace(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!std::strchr(" \t\r\n", text[i])) return false;
  return true;
}

}  // namespace

// The handlers stay in place after the parse that installed them, and setting them again changes
// nothing.
void quietXmlMessages() {
  xmlSetGenericErrorFunc(nullptr, ignoreXmlMessage);
  xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
}

// All or nothing: on failure flames is empty, error holds the reason and warnings is untouched. On
// success warnings are added after those the caller already had.
bool parseFlames(const char* text, size_t length, std::vector<Flame>& flames,
                 std::vector<std::string>& warnings, std::string& error) {
  flames.clear();
  // The size is tested before anything scans the text or narrows length to an int. The shift by 20
  // turns bytes into units of 1,048,576.
  if (length > largestSceneFile) {
    error = "larger than " + std::to_string(largestSceneFile >> 20) + " MB";
    return false;
  }
  if (onlySpace(text, length)) {
    error = "the file is empty";
    return false;
  }
  if (!checkDocumentLimits(text, length, error)) return false;
  quietXmlMessages();
  // Without this, a failure could be reported with the message of an earlier document.
  xmlResetLastError();
  // NOTE: no XML_PARSE_NOENT (entities stay unexpanded), no XML_PARSE_HUGE
  // (libxml2's depth and size limits hold), no network.
  xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(length), "flame", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    error = lastXmlError();
    return false;
  }
  // From here on failures set ok instead of returning, so that each path reaches xmlFreeDoc.
  bool ok = true;
  ReadContext context{doc, {}, {}};
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // Asked before any flame is read, so a document with such a declaration yields nothing of its
  // content.
  if (doc->intSubset || doc->extSubset) {
    error = "a document type declaration is not accepted";
    ok = false;
  } else if (!root) {
    error = "no <flame> element";
    ok = false;
  } else if (isElement(root, "flame")) {
    flames.emplace_back();
    ok = readFlame(context, root, flames.back(), error);
  } else {
    ok = readFlamesUnder(context, root, flames, error);
    if (ok && flames.empty()) {
      error = "no <flame> element under <" + nodeName(root) + ">";
      ok = false;
    }
  }
  // The flames and the context's messages hold copies of the text, so nothing used below points
  // into the freed tree.
  xmlFreeDoc(doc);
  if (!ok) {
    flames.clear();
    return false;
  }
  for (const std::string& name : context.droppedVariations)
    warnings.push_back("variation '" + name + "' is not available here; dropped");
  warnings.insert(warnings.end(), context.notes.begin(), context.notes.end());
  return true;
}
