// The editor actions as the page runs them: the real commands and the notice area.

import { api } from "../data/commands";
import { notice, showErrorToast } from "../data/notices";
import type { ActionDeps } from "./editor_actions";

export const pageActionDeps: ActionDeps = {
  api,
  notifyError: showErrorToast,
  notifySuccess: (title, description) => notice.success(title, { description }),
};
