#!/usr/bin/env python3
"""Checks the team's own texts for people against the convention: one date and
time form (ДД.ММ.ГГГГ ЧЧ:ММ:СС), "с" for seconds, a space after a comma, the
degree sign U+00B0, Cyrillic letters in Russian words, a decimal comma.

It reads every string literal with a Cyrillic letter in src/ and tools/ and the
Russian texts of po/ru.po, and prints each one that breaks the convention, with
its file and line. The system's own texts stand as they are, however odd they
look; they are listed below and passed over. Exit status 1 when anything is printed.

    scripts/check-texts.py
"""
import glob
import os
import re
import sys

# The system's own texts: kept exactly, never "corrected".
SYSTEM_TEXTS = {
    "Текущая масса,кг         :",
    "Контрольная масса,кг     :",
    "Допустимое отклонение,кг :",
    "Текущее отклонение,кг    :",
    "Температура,ºC           :",
    "Температура,           ºC:",
    "Данные по площадке (версия 0.0)",
    "Интервал записи, сек:",
    "Интервал записи, сек: (текущая уставка ",
    "ОМ;K0;KД;Связь;Деж.\\r\\n",  # the CSV's heading takes the export's own flag names
    "KД",
    " KД",
    "KД    - Калибровка диапазона\\n\\n",
    "\\tID    - CAN id\\n\\tМ     - Текущая масса\\n\\tКМ    - Контрольная масса\\n\\tДО    - Допустимое отклонение\\n\\t",
    "]\\ttC:--\\tСостояние:",
}

LITERAL = re.compile(r'(?:u8)?"((?:[^"\\\n]|\\.)*)"')
CYRILLIC = re.compile("[А-Яа-яЁё]")
DAY = re.compile(r"[0-9]{2}\.[0-9]{2}\.[0-9]{4}")
# An IPv4 address ("127.0.0.1:502") is no number with a decimal point.
ADDRESS = re.compile(r"\b[0-9]{1,3}(?:\.[0-9]{1,3}){3}\b")
RULES = [
    ("a degree sign other than U+00B0", re.compile("[º˚]")),
    ('"сек" for seconds', re.compile(r"(^|[^А-Яа-яЁё])сек($|[^А-Яа-яЁё])")),
    # A list of names on a command line ("--ignore A,B,...", "SetControlMass,CalibrateZero") is no prose.
    ("no space after a comma", re.compile(r"(?<![A-Za-z]),[^ \d]|,(?![ \dA-Za-z.])")),
    ("a decimal point", re.compile(r"\d\.\d")),
    ("a date not as ДД.ММ.ГГГГ", re.compile(r"%Y-%m-%d|\d{4}-\d\d-\d\d")),
    ("a Latin letter in a Russian word", re.compile("[А-Яа-яЁё][A-Za-z]|[A-Za-z][А-Яа-яЁё]")),
]


def breaks(text):
    plain = re.sub(r"\\.", " ", text)  # escapes (\n, \t, \") are no letters
    for name, rule in RULES:
        if rule.search(ADDRESS.sub("address", DAY.sub("day", plain)) if name == "a decimal point" else plain):
            return name
    return None


def literals(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            if line.lstrip().startswith("//"):
                continue
            for match in LITERAL.finditer(line):
                yield number, match.group(1)


def po_texts(path):
    with open(path, encoding="utf-8") as po:
        for number, line in enumerate(po, 1):
            match = re.match(r'(?:msgstr )?"(.*)"$', line.strip())
            if match and line.startswith(("msgstr", '"')):
                yield number, match.group(1)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(root)
    found = 0
    sources = sorted(glob.glob("src/**/*.cpp", recursive=True) + glob.glob("src/**/*.h", recursive=True) + glob.glob("tools/*.cpp"))
    checked = [(path, literals(path)) for path in sources] + [("po/ru.po", po_texts("po/ru.po"))]
    for path, texts in checked:
        for number, text in texts:
            if not CYRILLIC.search(text) or text in SYSTEM_TEXTS:
                continue
            broken = breaks(text)
            if broken:
                print(f'{path}:{number}: {broken}: "{text}"')
                found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
