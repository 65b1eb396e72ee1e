// The CRM's server state in the page's query client: the lists and records of the active
// community, and the changes, each followed by fetching again exactly what it can have changed.
// A stage move shows at once on the board and is taken back when the directory refuses it.
import { keepPreviousData, useMutation, useQuery, type QueryKey } from "@tanstack/react-query";
import type { ServiceConfig } from "../../platform/serviceConfig";
import { appQueryClient } from "../../shell/queryClient";
import * as directory from "./directory";
import {
  salesClientContext,
  salesKeys,
  withOpportunityStage,
  type ActivityInput,
  type CompanyInput,
  type ContactInput,
  type OpportunityInput,
  type SalesClientContext,
  type SalesPipeline,
  type TaskInput,
} from "./model";

export type SalesConfig = Pick<ServiceConfig, "directoryHttpUrl" | "kavelPublicHost">;

/** Who asks and where: the community's service configuration, the member's role and key. */
export interface SalesCaller {
  config: SalesConfig | null;
  role: string;
  pubkey?: string | null;
}

const NO_CONFIG: SalesConfig = { directoryHttpUrl: "", kavelPublicHost: "" };

function contextOf({ config, role, pubkey }: SalesCaller): SalesClientContext {
  return salesClientContext(config ?? NO_CONFIG, role, pubkey);
}

const refresh = (...keys: QueryKey[]) => Promise.all(keys.map((queryKey) => appQueryClient.invalidateQueries({ queryKey }))).then(() => undefined);

// ---- queries ------------------------------------------------------------------------------------

/** Contact lists by search text; earlier texts stay cached under their own keys. */
export function useContacts(caller: SalesCaller, search = "", enabled = true) {
  const ctx = contextOf(caller);
  return useQuery(
    {
      queryKey: salesKeys.contacts(ctx.communityHost, search),
      queryFn: () => directory.fetchContacts(ctx, { search }),
      enabled: enabled && caller.config !== null,
      placeholderData: keepPreviousData,
    },
    appQueryClient,
  );
}

export function useContact(caller: SalesCaller, id: string | null) {
  const ctx = contextOf(caller);
  return useQuery(
    {
      queryKey: salesKeys.contact(ctx.communityHost, id ?? ""),
      queryFn: () => directory.fetchContact(ctx, id ?? ""),
      enabled: caller.config !== null && !!id,
    },
    appQueryClient,
  );
}

export function useCompanies(caller: SalesCaller) {
  const ctx = contextOf(caller);
  return useQuery(
    { queryKey: salesKeys.companies(ctx.communityHost), queryFn: () => directory.fetchCompanies(ctx), enabled: caller.config !== null },
    appQueryClient,
  );
}

export function usePipeline(caller: SalesCaller) {
  const ctx = contextOf(caller);
  return useQuery(
    { queryKey: salesKeys.pipeline(ctx.communityHost), queryFn: () => directory.fetchPipeline(ctx), enabled: caller.config !== null },
    appQueryClient,
  );
}

export function useActivities(caller: SalesCaller, contactId: string | null) {
  const ctx = contextOf(caller);
  return useQuery(
    {
      queryKey: salesKeys.activities(ctx.communityHost, contactId ?? ""),
      queryFn: () => directory.fetchActivities(ctx, { contactId: contactId ?? "" }),
      enabled: caller.config !== null && !!contactId,
    },
    appQueryClient,
  );
}

export function useTasks(caller: SalesCaller) {
  const ctx = contextOf(caller);
  return useQuery({ queryKey: salesKeys.tasks(ctx.communityHost), queryFn: () => directory.fetchTasks(ctx), enabled: caller.config !== null }, appQueryClient);
}

// ---- changes ------------------------------------------------------------------------------------

export interface RecordChange<T> {
  id: string;
  input: T;
}

export function useCreateContact(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    { mutationFn: (input: ContactInput) => directory.createContact(ctx, input), onSuccess: () => refresh(salesKeys.contactLists(host)) },
    appQueryClient,
  );
}

export function useUpdateContact(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    {
      mutationFn: ({ id, input }: RecordChange<ContactInput>) => directory.updateContact(ctx, id, input),
      onSuccess: (_contact, { id }) => refresh(salesKeys.contact(host, id), salesKeys.contactLists(host), salesKeys.pipeline(host)),
    },
    appQueryClient,
  );
}

export function useDeleteContact(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    // The pipeline names contacts as its opportunities' primary contacts.
    { mutationFn: (id: string) => directory.deleteContact(ctx, id), onSuccess: () => refresh(salesKeys.contactLists(host), salesKeys.pipeline(host)) },
    appQueryClient,
  );
}

export function useCreateCompany(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    { mutationFn: (input: CompanyInput) => directory.createCompany(ctx, input), onSuccess: () => refresh(salesKeys.companies(host)) },
    appQueryClient,
  );
}

// Contacts and opportunities carry their company's label.
const companyDependents = (host: string) => [salesKeys.companies(host), salesKeys.contactLists(host), salesKeys.pipeline(host)];

export function useUpdateCompany(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    {
      mutationFn: ({ id, input }: RecordChange<CompanyInput>) => directory.updateCompany(ctx, id, input),
      onSuccess: () => refresh(...companyDependents(host)),
    },
    appQueryClient,
  );
}

export function useDeleteCompany(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    { mutationFn: (id: string) => directory.deleteCompany(ctx, id), onSuccess: () => refresh(...companyDependents(host)) },
    appQueryClient,
  );
}

export function useCreateOpportunity(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    { mutationFn: (input: OpportunityInput) => directory.createOpportunity(ctx, input), onSuccess: () => refresh(salesKeys.pipeline(host)) },
    appQueryClient,
  );
}

export function useUpdateOpportunity(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    {
      mutationFn: ({ id, input }: RecordChange<OpportunityInput>) => directory.updateOpportunity(ctx, id, input),
      onSuccess: (_opportunity, { id }) => refresh(salesKeys.pipeline(host), salesKeys.opportunity(host, id)),
    },
    appQueryClient,
  );
}

export function useDeleteOpportunity(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    { mutationFn: (id: string) => directory.deleteOpportunity(ctx, id), onSuccess: () => refresh(salesKeys.pipeline(host)) },
    appQueryClient,
  );
}

export interface StageMove {
  opportunityId: string;
  salesStageId: string;
}

export function useMoveOpportunityStage(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const key = salesKeys.pipeline(ctx.communityHost);
  return useMutation<unknown, Error, StageMove, { previous: SalesPipeline | undefined }>(
    {
      mutationFn: ({ opportunityId, salesStageId }) => directory.moveOpportunityStage(ctx, opportunityId, salesStageId),
      onMutate: async ({ opportunityId, salesStageId }) => {
        // A fetch under way would bring back the old stage over the moved card.
        await appQueryClient.cancelQueries({ queryKey: key });
        const previous = appQueryClient.getQueryData<SalesPipeline>(key);
        if (previous) appQueryClient.setQueryData<SalesPipeline>(key, withOpportunityStage(previous, opportunityId, salesStageId));
        return { previous };
      },
      onError: (_error, _move, snapshot) => {
        if (snapshot?.previous) appQueryClient.setQueryData(key, snapshot.previous);
      },
      // Not awaited: the board's selects wait for the directory's answer, not for the fetch after it.
      onSettled: () => {
        void refresh(key);
      },
    },
    appQueryClient,
  );
}

export function useCreateActivity(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    {
      mutationFn: (input: ActivityInput) => directory.createActivity(ctx, input),
      onSuccess: (_activity, { contactId }) => refresh(salesKeys.contactActivities(host, contactId)),
    },
    appQueryClient,
  );
}

export function useCreateTask(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation({ mutationFn: (input: TaskInput) => directory.createTask(ctx, input), onSuccess: () => refresh(salesKeys.tasks(host)) }, appQueryClient);
}

export interface TaskStatusChange {
  taskId: string;
  status: string;
}

export function useUpdateTaskStatus(caller: SalesCaller) {
  const ctx = contextOf(caller);
  const host = ctx.communityHost;
  return useMutation(
    {
      mutationFn: ({ taskId, status }: TaskStatusChange) => directory.updateTaskStatus(ctx, taskId, status),
      onSuccess: () => refresh(salesKeys.tasks(host)),
    },
    appQueryClient,
  );
}
