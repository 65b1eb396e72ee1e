// The community's team templates as its directory keeps them, and saving a new one.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { createTeamTemplate, directoryContextFor, fetchTeamTemplates, type TeamTemplate } from "../../directory/client";
import { errorText } from "../../directory/panels/panelText";
import type { TemplateSlot } from "./teamTemplates";

export const TEAM_TEMPLATES_STALE_MS = 15_000;
const NO_TEMPLATES: readonly TeamTemplate[] = Object.freeze([]);

export const teamTemplatesQueryKey = (communityHost: string, memberKey: string) => ["agent-team-templates", communityHost, memberKey] as const;

export interface TeamTemplates {
  templates: readonly TeamTemplate[];
  loading: boolean;
  error: string | null;
  createError: string | null;
  creating: boolean;
  /** Saves a template; resolves with the directory's record, rejects with its refusal. */
  createTemplate: (name: string, slots: readonly TemplateSlot[]) => Promise<TeamTemplate | null>;
}

export function useTeamTemplates(memberKey: string | null | undefined, tenantUrl: string): TeamTemplates {
  const queryClient = useQueryClient();
  const key = (memberKey ?? "").trim();
  const ctx = directoryContextFor(key === "" ? null : key, tenantUrl);
  const queryKey = teamTemplatesQueryKey(ctx.communityHost, key);
  const query = useQuery({
    queryKey,
    queryFn: () => fetchTeamTemplates(ctx),
    enabled: key !== "" && ctx.directoryHttpUrl.trim() !== "",
    staleTime: TEAM_TEMPLATES_STALE_MS,
  });
  const mutation = useMutation({
    mutationFn: ({ name, slots }: { name: string; slots: readonly TemplateSlot[] }) => createTeamTemplate(ctx, { name, slots }),
    onSuccess: () => queryClient.invalidateQueries({ queryKey }),
  });
  const { mutateAsync } = mutation;
  const createTemplate = useCallback((name: string, slots: readonly TemplateSlot[]) => mutateAsync({ name, slots }), [mutateAsync]);
  return {
    templates: query.data ?? NO_TEMPLATES,
    loading: query.isLoading,
    error: query.error ? errorText(query.error, "Could not load team templates") : null,
    createError: mutation.error ? errorText(mutation.error, "Could not save template") : null,
    creating: mutation.isPending,
    createTemplate,
  };
}
