"""Tells CTest when a test file passed with cases skipped (a desktop this machine lacks),
in one line its SKIP_REGULAR_EXPRESSION looks for."""


def pytest_terminal_summary(terminalreporter, exitstatus, config):
    stats = terminalreporter.stats
    skipped = len(stats.get("skipped", []))
    failed = sum(len(stats.get(k, [])) for k in ("failed", "error"))
    ran = skipped + len(stats.get("passed", []))
    if exitstatus == 0 and skipped and not failed:
        terminalreporter.write_line(f"{skipped} of {ran} cases skipped, none failed")
