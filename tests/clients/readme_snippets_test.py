# The README's client snippets are the files the client tests run, quoted whole as indented code blocks.
import os
import sys
import unittest

from session_test import CLIENTS, SNIPPETS

README = None


def as_code_block(text):
    """The text as a Markdown code block: every line indented by four blanks, empty lines empty."""
    return "".join("    " + line if line.strip() else "\n" for line in text.splitlines(True))


class ReadmeSnippetsTest(unittest.TestCase):
    def test_every_snippet_is_quoted_whole(self):
        with open(README, encoding="utf-8") as f:
            readme = f.read()
        for name in sorted({snippet for snippet, _, _ in CLIENTS.values()}):
            with self.subTest(snippet=name):
                with open(os.path.join(SNIPPETS, name), encoding="utf-8") as f:
                    self.assertIn(as_code_block(f.read()), readme)


if __name__ == "__main__":
    README = sys.argv.pop(1)
    unittest.main(verbosity=2)
