import assert from "node:assert/strict";
import { test } from "node:test";

import { sql } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";

async function frameIsShown(program) {
  return (await program.session.findAll("aside[aria-label='Sidebar']")).length > 0;
}

// A failed refetch of the application status leaves the loaded program on screen; only a status
// that never loaded takes the whole window.
test("a failing status refetch keeps the screen and the sidebar", { timeout: scaled(120000) }, async () => {
  await withProgram("status-refetch", async (program) => {
    await program.completeOnboarding();
    await program.goTo("#/");
    await program.waitForText("Record. Capture. Create.");
    assert.ok(await frameIsShown(program), "the sidebar before the failure");

    // The status reads the session journal: with its table gone every later status read fails.
    await sql(program, "ALTER TABLE recording_sessions RENAME TO recording_sessions_moved;");
    // The held status stays fresh for 10 s; once stale, a screen that reads it refetches it, and the
    // failure is said above the screen that stays.
    await new Promise((resolve) => setTimeout(resolve, 10500));
    await program.goTo("#/record/screen");
    await waitFor("the failed status read on the page", async () =>
      (await program.session.execute(`return [...document.querySelectorAll("main [role='alert']")].map((a) => a.textContent).join("|")`)).includes(
        "Library database error",
      ),
    );
    // Give the page time to show whatever the failure leads to.
    await new Promise((resolve) => setTimeout(resolve, scaled(1500)));
    await program.screenshot("status-refetch-failed");
    assert.ok(await frameIsShown(program), "the sidebar after the failure");
    await program.waitForText("Record Screen");
  });
});

// A screen whose module cannot be loaded is replaced inside the frame; the sidebar stays and
// leads on.
test("a screen that fails to load shows its error inside the frame", { timeout: scaled(120000) }, async () => {
  await withProgram("route-load-failure", async (program) => {
    await program.completeOnboarding();
    await program.goTo("#/");
    await program.waitForText("Record. Capture. Create.");

    // From now on the page may load no further script, so the next screen's module fails to load.
    await program.session.execute(`
      const policy = document.createElement("meta");
      policy.httpEquiv = "Content-Security-Policy";
      policy.content = "script-src 'none'";
      document.head.appendChild(policy);`);
    await program.goTo("#/screenshots");
    const home = await waitFor("the Go Home link of the error", () => program.session.findByText("a", "Go Home"));
    await program.screenshot("route-load-failure");
    assert.ok(await frameIsShown(program), "the sidebar beside the error");

    await program.session.click(home);
    await waitFor("the home route", async () => (await program.route()) === "#/");
    await program.waitForText("Record. Capture. Create.");
  });
});
