#!/usr/bin/env python3
"""Prints what Windows reads from a program's application manifest.

Usage: read-manifest.py RES_FILE
RES_FILE is a program's resources as `windres -i FILE -O res` writes them.
The manifest is resource 1 of type RT_MANIFEST (24), where the loader looks
for a program's own. Prints one line a setting:

  executionLevel asInvoker
  uiAccess false
  supportedOS {e2011457-1546-43c5-a5fe-008deee3d3f0}
  dpiAware true
  dpiAwareness PerMonitorV2, PerMonitor
  dependency Microsoft.Windows.Common-Controls 6.0.0.0

Each element is looked for in the namespace Windows reads it from: one in
another namespace is ignored by Windows, and so it is here.
Exits 2 without such a resource, 3 if the manifest is not well-formed XML.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

from res_file import resources

RT_MANIFEST = 24
PROGRAM_MANIFEST_ID = 1

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
# Windows takes the trust information from either of these.
TRUST_NAMESPACES = ("urn:schemas-microsoft-com:asm.v3", "urn:schemas-microsoft-com:asm.v2")
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY_V1 = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"


def q(namespace, tag):
    return "{%s}%s" % (namespace, tag)


def settings(root):
    for trust_namespace in TRUST_NAMESPACES:
        for level in root.iterfind("%s/%s/%s/%s" % (q(trust_namespace, "trustInfo"), q(trust_namespace, "security"),
                                                    q(trust_namespace, "requestedPrivileges"),
                                                    q(trust_namespace, "requestedExecutionLevel"))):
            yield "executionLevel", level.get("level", "")
            yield "uiAccess", level.get("uiAccess", "")
    for supported in root.iterfind("%s/%s/%s" % (q(COMPATIBILITY_V1, "compatibility"), q(COMPATIBILITY_V1, "application"),
                                          q(COMPATIBILITY_V1, "supportedOS"))):
        yield "supportedOS", supported.get("Id", "")
    for windows_settings in root.iterfind("%s/%s" % (q(ASM_V3, "application"), q(ASM_V3, "windowsSettings"))):
        for element in windows_settings.iterfind(q(SETTINGS_2005, "dpiAware")):
            yield "dpiAware", (element.text or "").strip()
        for element in windows_settings.iterfind(q(SETTINGS_2016, "dpiAwareness")):
            yield "dpiAwareness", (element.text or "").strip()
    for identity in root.iterfind("%s/%s/%s" % (q(ASM_V1, "dependency"), q(ASM_V1, "dependentAssembly"),
                                                q(ASM_V1, "assemblyIdentity"))):
        yield "dependency", "%s %s" % (identity.get("name", ""), identity.get("version", ""))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: read-manifest.py RES_FILE\n")
        return 64
    with open(sys.argv[1], "rb") as res:
        data = res.read()
    try:
        manifests = [body for kind, name, body in resources(data)
                     if kind == RT_MANIFEST and name == PROGRAM_MANIFEST_ID]
    except (ValueError, struct.error) as error:
        sys.stderr.write("read-manifest: %s: not a resource file: %s\n" % (sys.argv[1], error))
        return 3
    if not manifests:
        sys.stderr.write("read-manifest: no RT_MANIFEST resource %d\n" % PROGRAM_MANIFEST_ID)
        return 2
    try:
        root = ElementTree.fromstring(manifests[0])
    except ElementTree.ParseError as error:
        sys.stderr.write("read-manifest: the manifest is not well-formed XML: %s\n" % error)
        return 3
    if root.tag != q(ASM_V1, "assembly"):
        sys.stderr.write("read-manifest: the manifest's root is %s, not assembly of %s\n" % (root.tag, ASM_V1))
        return 3
    for key, value in settings(root):
        print("%s %s" % (key, value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
