import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Check, CircleDashed, ExternalLink, X } from "lucide-react";

import { api } from "../../data/commands";
import { showErrorToast } from "../../data/notices";
import { queryKeys } from "../../data/query_keys";
import type { PermissionKind, PermissionStatus } from "../../data/types";
import { Badge } from "../../ui/badge";
import { Button } from "../../ui/button";
import { permissionLabels } from "./labels";

export function PermissionStatusBadge({ status }: { status: PermissionStatus | string }) {
  if (status === "granted") {
    return (
      <Badge variant="success">
        <Check aria-hidden />
        Allowed
      </Badge>
    );
  }
  if (status === "not_determined") {
    return (
      <Badge variant="neutral">
        <CircleDashed aria-hidden />
        Not Determined
      </Badge>
    );
  }
  return (
    <Badge variant={status === "restricted" ? "warning" : "danger"}>
      <X aria-hidden />
      {status === "restricted" ? "Restricted" : "Not Allowed"}
    </Badge>
  );
}

export function PermissionButton({
  kind,
  status,
  size = "xs",
}: {
  kind: PermissionKind;
  status: PermissionStatus | string;
  size?: "xs" | "sm" | "md";
}) {
  const client = useQueryClient();
  const request = useMutation({
    mutationFn: () => api.requestPermission(kind),
    onError: (error) => showErrorToast(error),
    onSettled: () => {
      void client.invalidateQueries({ queryKey: queryKeys.permissions });
      void client.invalidateQueries({ queryKey: queryKeys.appStatus });
    },
  });

  if (status === "granted") return null;
  if (status === "not_determined") {
    return (
      <Button variant="primary" size={size} loading={request.isPending} onClick={() => request.mutate()}>
        Allow…
      </Button>
    );
  }
  return (
    <Button
      size={size}
      aria-label={`Open Settings for ${permissionLabels[kind]}`}
      onClick={() => void api.openPrivacySettings(kind).catch((error: unknown) => showErrorToast(error))}
    >
      <ExternalLink aria-hidden /> Fix
    </Button>
  );
}
