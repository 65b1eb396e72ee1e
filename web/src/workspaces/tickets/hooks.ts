// The board's server state: the ticket list of the active community, and creating and moving
// tickets with the change shown at once and undone when it fails.
import { useMutation, useQuery } from "@tanstack/react-query";
import type { ServiceConfig } from "../../platform/serviceConfig";
import { appQueryClient } from "../../shell/queryClient";
import { createSupportTicket, fetchSupportTickets, updateSupportTicketStatus } from "./directory";
import { newTicket } from "./localStore";
import { supportTicketKeys, ticketsClientContext, type SupportTicket, type SupportTicketInput, type TicketsClientContext } from "./model";

const NO_CONFIG: Pick<ServiceConfig, "directoryHttpUrl" | "kavelPublicHost"> = { directoryHttpUrl: "", kavelPublicHost: "" };

function contextOf(config: ServiceConfig | null, role: string): TicketsClientContext {
  return ticketsClientContext(config ?? NO_CONFIG, role);
}

export function useSupportTickets(config: ServiceConfig | null, role: string, enabled = true) {
  const ctx = contextOf(config, role);
  return useQuery(
    {
      queryKey: supportTicketKeys.list(ctx.communityHost),
      queryFn: () => fetchSupportTickets(ctx),
      enabled: enabled && config !== null,
    },
    appQueryClient,
  );
}

interface Snapshot {
  previous: SupportTicket[] | undefined;
  optimisticId?: string;
}

export function useCreateSupportTicket(config: ServiceConfig | null, role: string) {
  const ctx = contextOf(config, role);
  const key = supportTicketKeys.list(ctx.communityHost);
  return useMutation<SupportTicket, Error, SupportTicketInput, Snapshot>(
    {
      mutationFn: (input) => createSupportTicket(ctx, input),
      onMutate: async (input) => {
        await appQueryClient.cancelQueries({ queryKey: key });
        const previous = appQueryClient.getQueryData<SupportTicket[]>(key);
        const optimistic = newTicket(`optimistic-${Date.now()}`, input);
        appQueryClient.setQueryData<SupportTicket[]>(key, (list) => [optimistic, ...(list ?? [])]);
        return { previous, optimisticId: optimistic.id };
      },
      onSuccess: (ticket, _input, snapshot) => {
        appQueryClient.setQueryData<SupportTicket[]>(key, (list) => [ticket, ...(list ?? []).filter((t) => t.id !== snapshot?.optimisticId && t.id !== ticket.id)]);
      },
      onError: (_error, _input, snapshot) => {
        appQueryClient.setQueryData(key, snapshot?.previous);
      },
      onSettled: () => appQueryClient.invalidateQueries({ queryKey: key }),
    },
    appQueryClient,
  );
}

export interface StatusChange {
  ticketId: string;
  status: string;
}

export function useUpdateTicketStatus(config: ServiceConfig | null, role: string) {
  const ctx = contextOf(config, role);
  const key = supportTicketKeys.list(ctx.communityHost);
  return useMutation<SupportTicket, Error, StatusChange, Snapshot>(
    {
      mutationFn: ({ ticketId, status }) => updateSupportTicketStatus(ctx, ticketId, status),
      onMutate: async ({ ticketId, status }) => {
        await appQueryClient.cancelQueries({ queryKey: key });
        const previous = appQueryClient.getQueryData<SupportTicket[]>(key);
        const now = new Date().toISOString();
        appQueryClient.setQueryData<SupportTicket[]>(key, (list) => list?.map((t) => (t.id === ticketId ? { ...t, status, lastUpdated: now } : t)));
        return { previous };
      },
      onError: (_error, _change, snapshot) => {
        appQueryClient.setQueryData(key, snapshot?.previous);
      },
      onSettled: () => appQueryClient.invalidateQueries({ queryKey: key }),
    },
    appQueryClient,
  );
}
