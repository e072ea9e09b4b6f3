#!/usr/bin/python3
"""Makes the user guide's HTML page for the Windows packages from docs/guide.md.

    guide-html.py GUIDE.md OUTPUT_FOLDER

Writes OUTPUT_FOLDER/guide.html and copies the pictures the guide shows into
OUTPUT_FOLDER/images. Fails when a link inside the guide leads to no heading or a
picture is missing, so that a broken page never ships.

Uses Debian's python3-markdown (hence /usr/bin/python3, not whatever python3 is first
on the path). Headings get the anchors the guide's table of contents uses: lower case,
punctuation dropped, spaces turned into hyphens, Cyrillic kept.
"""
import html
import os
import re
import shutil
import sys
from html.parser import HTMLParser

import markdown
from markdown.extensions.toc import slugify_unicode

STYLE = """
body { font-family: "Segoe UI", Tahoma, sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em;
       line-height: 1.45; color: #202020; }
code, pre { font-family: Consolas, "Courier New", monospace; background: #f3f3f3; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #c0c0c0; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
img { max-width: 100%; border: 1px solid #d0d0d0; }
"""


class Targets(HTMLParser):
    """The anchors the page defines and the links and pictures it uses."""

    def __init__(self):
        super().__init__()
        self.anchors, self.links, self.pictures = set(), [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.anchors.add(attrs["id"])
        if tag == "a" and attrs.get("href", "").startswith("#"):
            self.links.append(attrs["href"][1:])
        if tag == "img":
            self.pictures.append(attrs.get("src", ""))


def page(title, body):
    return ('<!DOCTYPE html>\n<html lang="ru">\n<head>\n<meta charset="utf-8">\n'
            f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n"
            f"{body}\n</body>\n</html>\n")


def main(guide_path, output):
    with open(guide_path, encoding="utf-8") as source:
        text = source.read()
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc"],
                             extension_configs={"toc": {"slugify": slugify_unicode}})
    title = re.search(r"^# (.+)$", text, re.MULTILINE).group(1)

    targets = Targets()
    targets.feed(body)
    problems = [f"link to #{link}: no such heading" for link in targets.links if link not in targets.anchors]
    guide_folder = os.path.dirname(os.path.abspath(guide_path))
    pictures = sorted(set(targets.pictures))
    problems += [f"picture {p}: not found" for p in pictures
                 if not p.startswith("images/") or not os.path.isfile(os.path.join(guide_folder, p))]
    if problems:
        sys.exit(f"{guide_path}: " + "; ".join(problems))

    os.makedirs(os.path.join(output, "images"), exist_ok=True)
    for picture in pictures:
        shutil.copyfile(os.path.join(guide_folder, picture), os.path.join(output, picture))
    with open(os.path.join(output, "guide.html"), "w", encoding="utf-8", newline="\r\n") as result:
        result.write(page(title, body))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
