// What the Python module `_orvel` adds after the shared declarations.
