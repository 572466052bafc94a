"""What every test driver of the project shares: a private X desktop
(xdesk), the one recorder of checks and the one wait (checks), the program
as a user meets it and the texts it is expected to show (vimbo), and the
identity the build gives it (build).

The drivers run as modules from tests/ (python3 -m e2e.e2e, for instance),
so that this package is found without changing the module search path.
Standard library only.
"""
