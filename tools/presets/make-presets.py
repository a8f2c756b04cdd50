#!/usr/bin/env python3
"""Writes the presets the program ships (presets/ at the top of the tree,
copied beside the programs when they are built): the category "Close Range"
with the phases Miravel, Stereo and Surface, each as 1_Fast.xml,
2_Default.xml and 3_High Details.xml in the settings XML form.

"Default" holds every key of the phase that the default settings show (not
hidden), at its default value, masking aside: a project made with it equals
one made with the defaults, as a batch job that names no preset runs.
"Fast" and "High Details" change a few keys of each phase.

    tools/presets/make-presets.py [DEFAULTS_XML] [OUTPUT_FOLDER]
"""
import os
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PHASES = ("Miravel", "Stereo", "Surface")
# Kept by the presets page whatever a preset says, and not the preset's to set.
LEFT_OUT = {"UseMasking"}
CHANGES = {
    "1_Fast": {
        "Miravel": {"MaxResolution": "2000", "MaxKeypointsPerImage": "8000", "MaxBAIterations": "50",
                    "AdjustInternalParametersOnFinalBa": "0"},
        "Stereo": {"MaxResolutionPercent": "15", "NumberOfBins": "256", "NumberOfBinsMin": "256"},
        "Surface": {"OctreeDepth": "7"},
    },
    "2_Default": {"Miravel": {}, "Stereo": {}, "Surface": {}},
    "3_High Details": {
        "Miravel": {"MaxResolution": "6000", "MaxKeypointsPerImage": "25000", "MaxBAIterations": "200"},
        "Stereo": {"MaxResolutionPercent": "50", "NumberOfBins": "1024", "NumberOfBinsMin": "1024"},
        "Surface": {"OctreeDepth": "10"},
    },
}


def main():
    defaults = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "src/InterfaceSettings/DefaultSettings.xml")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "presets")
    categories = {c.get("name"): c for c in ET.parse(defaults).getroot() if c.tag == "Category"}
    for phase in PHASES:
        entries = [(e.get("key"), e.get("value")) for e in categories[phase]
                   if e.tag == "Entry" and e.get("hidden") is None and e.get("key") not in LEFT_OUT]
        for preset, changes in CHANGES.items():
            unknown = set(changes[phase]) - {k for k, _ in entries}
            if unknown:
                sys.exit("%s/%s changes keys the defaults do not show: %s" % (preset, phase, sorted(unknown)))
            folder = os.path.join(out, "Close Range", phase)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, preset + ".xml"), "w", encoding="utf-8", newline="\n") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Settings>\n')
                f.write(' <Category name=%s>\n' % quoteattr(phase))
                for key, value in entries:
                    f.write('  <Entry key=%s value=%s/>\n' % (quoteattr(key), quoteattr(changes[phase].get(key, value))))
                f.write(' </Category>\n</Settings>\n')


if __name__ == "__main__":
    main()
