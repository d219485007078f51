import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";

import { exportJobsStore } from "../data/stores";
import type { ExportJob } from "../data/types";
import { ExportJobCard, useAdoptedExportJob, useSettledExportJob } from "./export_job_card";
import { exportJob } from "./test_fixtures";

const job = exportJob;

function Adopted({ owner }: { owner: string }) {
  return <>{useAdoptedExportJob(owner)?.id ?? "none"}</>;
}

function Settled({ given }: { given: ExportJob }) {
  const settled = useSettledExportJob(given);
  return <>{`${settled?.state} ${settled?.progress}`}</>;
}

afterEach(() => exportJobsStore.setAll([]));

describe("following an export job", () => {
  it.each([
    { name: "the newest running job of the recording", jobs: [job({}), job({ id: "j2", started_at: "2026-12-18T05:01:00.000Z" })], adopted: "j2" },
    { name: "not an ended one, however new", jobs: [job({}), job({ id: "j2", state: "completed", started_at: "2026-12-18T05:09:00.000Z" })], adopted: "j1" },
    { name: "not another recording's", jobs: [job({ recording_id: "r2" })], adopted: "none" },
    { name: "none without jobs", jobs: [], adopted: "none" },
  ])("a screen adopts $name", ({ jobs, adopted }) => {
    exportJobsStore.setAll(jobs);
    expect(renderToStaticMarkup(<Adopted owner="r1" />)).toBe(adopted);
  });

  it("a held job reads as the store has it, and as given before the store knows it", () => {
    const given = job({ progress: 0.1 });
    expect(renderToStaticMarkup(<Settled given={given} />)).toBe("running 0.1");
    exportJobsStore.upsert(job({ state: "completed", progress: 1 }));
    expect(renderToStaticMarkup(<Settled given={given} />)).toBe("completed 1");
  });

  it("the card shows the store's progress for a job handed to it earlier", () => {
    const given = job({ progress: 0.1 });
    exportJobsStore.upsert(job({ progress: 0.6204 }));
    const html = renderToStaticMarkup(
      <MemoryRouter>
        <ExportJobCard job={given} />
      </MemoryRouter>,
    );
    expect(html).toContain("62%");
    expect(html).not.toContain("10%");
    // The bar stands where the figure says.
    expect(html).toContain("width:62%");
  });
});
