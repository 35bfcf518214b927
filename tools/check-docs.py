#!/usr/bin/python3
"""Checks that README.md and the pages in docs/ stay true to the repository they describe:

- every relative link and image exists, and a link's #anchor names a heading of its page;
- every repository path the pages name (in code spans and code blocks: a path under one of the
  repository's own top-level folders, such as renderer/edges.cpp) exists;
- the README's first code block is the two set-up commands;
- the cheap commands of the pages' shell code blocks run as written, from a scratch folder
  that holds the build as build/ and the textures as assets/: mkdir, and orvane-render with
  --help, --version, --tick, a short --orbit or a short --bench. The demo window, the builds
  and the other tools are left to their own tests.

Prints one line for each fault, naming the page and line, and closes with
"docs check: N passed, M failed"; exits 1 when anything failed.

Usage: tools/check-docs.py [--root DIR] [--build DIR]
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unicodedata
from urllib.parse import unquote

try:
    from markdown_it import MarkdownIt
except ImportError:
    sys.exit("check-docs.py: needs Debian's python3-markdown-it, for /usr/bin/python3 "
             "(bash tools/install-deps.sh test installs it)")

SETUP_COMMANDS = ["bash tools/run-demo.sh", "bash tools/run-tests.sh"]
# Folders a path in the pages may name without being in the repository: what builds, scripts
# and the README's own commands make.
MADE_FOLDERS = re.compile(r"^(build[^/]*|dist|out|node_modules)$")
PATH_WORD = re.compile(r"^\.{0,2}/?[A-Za-z0-9_.\-]+(/[A-Za-z0-9_.\-]+)*/?$")
SHELL_BLOCKS = {"", "sh", "bash", "shell", "console"}
MOST_ORBIT_FRAMES = 24
MOST_BENCH_FRAMES = 200
COMMAND_SECONDS = 120


class Report:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def check(self, ok, where, why):
        if ok:
            self.passed += 1
        else:
            self.failures.append(f"{where}: {why}")


def parse(path):
    with open(path, encoding="utf-8") as f:
        return MarkdownIt("commonmark").enable("table").parse(f.read())


def heading_text(tokens, index):
    """The plain text of the heading that opens at tokens[index]."""
    inline = tokens[index + 1]
    return "".join(child.content for child in inline.children
                   if child.type in ("text", "code_inline"))


def slug(text):
    """The anchor a heading gets on the common Markdown hosts: lower case, punctuation dropped,
    spaces as hyphens."""
    text = unicodedata.normalize("NFKC", text).strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(tokens):
    seen, result = {}, set()
    for i, token in enumerate(tokens):
        if token.type == "heading_open":
            base = slug(heading_text(tokens, i))
            count = seen.get(base, 0)
            seen[base] = count + 1
            result.add(base if count == 0 else f"{base}-{count}")
    return result


def line_of(token):
    return token.map[0] + 1 if token.map else 0


def links_of(tokens):
    """(line, target) of every link and image."""
    for token in tokens:
        if token.type != "inline":
            continue
        for child in token.children:
            if child.type == "link_open":
                yield line_of(token), child.attrs.get("href", "")
            elif child.type == "image":
                yield line_of(token), child.attrs.get("src", "")


def source_folders(root):
    return {name for name in os.listdir(root)
            if os.path.isdir(os.path.join(root, name)) and not name.startswith(".")
            and not MADE_FOLDERS.match(name)}


def repository_paths(text, folders):
    """The words of text that name a path under one of the repository's own folders."""
    for word in re.split(r"[\s`'\"(),;:=]+", text):
        word = word.rstrip(".")
        if "/" not in word or not PATH_WORD.match(word) or word.startswith(("/", "../", "./")):
            continue
        if word.split("/", 1)[0] in folders:
            yield word


def check_links(page, tokens, root, report, anchor_cache):
    here = os.path.dirname(page)
    name = os.path.relpath(page, root)
    for line, target in links_of(tokens):
        if re.match(r"^[a-z][a-z0-9+.\-]*:", target):
            continue  # a web address or mail: not the repository's business
        path, _, anchor = unquote(target).partition("#")
        file = os.path.normpath(os.path.join(here, path)) if path else page
        where = f"{name}:{line}"
        exists = os.path.exists(file)
        report.check(exists, where, f"link to {target}: {os.path.relpath(file, root)} does not exist")
        if exists and anchor and file.endswith(".md"):
            if file not in anchor_cache:
                anchor_cache[file] = anchors(parse(file))
            report.check(anchor in anchor_cache[file], where,
                         f"link to {target}: no heading gives #{anchor}")


def check_named_paths(page, tokens, root, report):
    folders = source_folders(root)
    name = os.path.relpath(page, root)
    for token in tokens:
        texts = []
        if token.type in ("fence", "code_block"):
            texts = [(line_of(token) + 1 + i, text)
                     for i, text in enumerate(token.content.splitlines())]
        elif token.type == "inline":
            texts = [(line_of(token), child.content)
                     for child in token.children if child.type == "code_inline"]
        for line, text in texts:
            for path in repository_paths(text, folders):
                report.check(os.path.exists(os.path.join(root, path)), f"{name}:{line}",
                             f"names {path}, which does not exist")


def shell_lines(block):
    """(offset, command) of a shell code block, backslash continuations joined."""
    pending, start = "", 0
    for offset, text in enumerate(block.content.splitlines()):
        if not pending:
            start = offset
        if text.endswith("\\"):
            pending += text[:-1] + " "
            continue
        yield start, pending + text
        pending = ""


def frames_of(words, option):
    """The number after option (or in option=N), or None."""
    for i, word in enumerate(words):
        if word == option and i + 1 < len(words) and words[i + 1].isdigit():
            return int(words[i + 1])
        if word.startswith(option + "=") and word[len(option) + 1:].isdigit():
            return int(word[len(option) + 1:])
    return None


def is_cheap(command):
    """Whether command is one the check runs: mkdir, or orvane-render doing little."""
    try:
        words = shlex.split(command, comments=True)
    except ValueError:
        return False
    if not words or any(w in ("|", "&&", "||", ";", ">", "<") or "|" in w for w in words):
        return False
    if words[0] == "mkdir":
        return True
    if os.path.basename(words[0]) != "orvane-render":
        return False
    if any(w in ("--help", "-h", "--version", "--tick") or w.startswith("--tick=") for w in words):
        return True
    orbit = frames_of(words, "--orbit")
    if orbit is not None:
        return orbit <= MOST_ORBIT_FRAMES
    if "--bench" in words:
        frames = frames_of(words, "--frames")
        return frames is not None and frames <= MOST_BENCH_FRAMES
    return False


def check_setup_commands(page, tokens, root, report):
    fences = [t for t in tokens if t.type == "fence"]
    first = [shlex.split(line, comments=True) for line in fences[0].content.splitlines()] if fences else []
    wanted = [command.split() for command in SETUP_COMMANDS]
    report.check(first == wanted and tokens[0].type == "heading_open" and tokens[3] is fences[0],
                 f"{os.path.relpath(page, root)}:{line_of(fences[0]) if fences else 1}",
                 "the first code block, right under the title, must be the two set-up commands "
                 + " and ".join(SETUP_COMMANDS))


def check_commands(page, tokens, root, build, report):
    name = os.path.relpath(page, root)
    with tempfile.TemporaryDirectory(prefix="orvane-docs.") as scratch:
        os.symlink(os.path.abspath(build), os.path.join(scratch, "build"))
        os.symlink(os.path.join(root, "assets"), os.path.join(scratch, "assets"))
        for token in tokens:
            if token.type != "fence" or token.info.strip() not in SHELL_BLOCKS:
                continue
            for offset, command in shell_lines(token):
                if not is_cheap(command):
                    continue
                where = f"{name}:{line_of(token) + 1 + offset}"
                try:
                    run = subprocess.run(["bash", "-c", command], cwd=scratch, capture_output=True,
                                         text=True, timeout=COMMAND_SECONDS)
                    ok, why = run.returncode == 0, f"exit status {run.returncode}"
                    detail = (run.stderr.strip().splitlines() or [""])[-1]
                except subprocess.TimeoutExpired:
                    ok, why, detail = False, f"took over {COMMAND_SECONDS} s", ""
                report.check(ok, where, f"`{command.strip()}` failed: {why}"
                             + (f" ({detail})" if detail else ""))


def pages(root):
    docs = os.path.join(root, "docs")
    found = [os.path.join(root, "README.md")]
    if os.path.isdir(docs):
        found += sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--root", default=default_root)
    parser.add_argument("--build", help="the build whose orvane-render runs (default ROOT/build)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    build = args.build or os.path.join(root, "build")
    report, anchor_cache = Report(), {}
    readme = os.path.join(root, "README.md")
    for page in pages(root):
        if not os.path.exists(page):
            report.check(False, os.path.relpath(page, root), "missing")
            continue
        tokens = parse(page)
        check_links(page, tokens, root, report, anchor_cache)
        check_named_paths(page, tokens, root, report)
        if page == readme:
            check_setup_commands(page, tokens, root, report)
        check_commands(page, tokens, root, build, report)
    for failure in report.failures:
        print(failure)
    print(f"docs check: {report.passed} passed, {len(report.failures)} failed")
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
