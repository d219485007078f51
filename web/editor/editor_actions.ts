// The commands the editor and the project screen start for the user: each answers its result, or
// null after one error notice titled with the action, so a refused command changes nothing on screen.

import type { Api } from "../data/commands";
import type { ExportJob, JsonObject, Project } from "../data/types";

export interface ActionDeps {
  api: Pick<Api, "startExport" | "exportFrame" | "saveProject" | "startProjectExport" | "exportProjectFrame" | "deleteProject">;
  notifyError: (error: unknown, title: string) => void;
  notifySuccess: (title: string, description?: string) => void;
}

async function attempt<T>(deps: ActionDeps, title: string, command: () => Promise<T>): Promise<T | null> {
  try {
    return await command();
  } catch (error) {
    deps.notifyError(error, title);
    return null;
  }
}

export function editorActions(deps: ActionDeps) {
  const frameSaved = (path: string | null) => {
    if (path !== null) deps.notifySuccess("Frame saved", path);
    return path;
  };
  return {
    startExport: (request: JsonObject): Promise<ExportJob | null> =>
      attempt(deps, "Couldn't start export", () => deps.api.startExport(request)),
    exportFrame: async (request: JsonObject, at: number) =>
      frameSaved(await attempt(deps, "Couldn't export the frame", () => deps.api.exportFrame(request, at))),
    saveTake: (id: string, title: string, document: JsonObject): Promise<Project | null> =>
      attempt(deps, "Couldn't save the take to the project", () => deps.api.saveProject(id, title, document)),
    startProject: (title: string, document: JsonObject): Promise<Project | null> =>
      attempt(deps, "Couldn't start a project", () => deps.api.saveProject(null, title, document)),
    startProjectExport: (request: JsonObject): Promise<ExportJob | null> =>
      attempt(deps, "Couldn't start the export", () => deps.api.startProjectExport(request)),
    exportProjectFrame: async (request: JsonObject, at: number) =>
      frameSaved(await attempt(deps, "Couldn't export the frame", () => deps.api.exportProjectFrame(request, at))),
    deleteProject: async (id: string) => (await attempt(deps, "Couldn't delete the project", async () => (await deps.api.deleteProject(id), true))) ?? false,
  };
}
