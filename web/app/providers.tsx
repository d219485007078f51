import { QueryClientProvider } from "@tanstack/react-query";
import { createHashRouter } from "react-router";
import { RouterProvider } from "react-router/dom";

import { queryClient } from "../data/query_client";
import { TooltipProvider } from "../ui/tooltip";
import { routes } from "./routes";
import { AppToaster } from "./toaster";

const router = createHashRouter(routes);

export function AppProviders() {
  return (
    <QueryClientProvider client={queryClient}>
      <TooltipProvider delayDuration={400}>
        <AppToaster />
        <RouterProvider router={router} />
      </TooltipProvider>
    </QueryClientProvider>
  );
}
