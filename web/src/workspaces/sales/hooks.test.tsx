// What each change fetches again (a spy on the query client records the keys), and the stage
// move: shown at once, kept on success, taken back on failure, never overwritten by a fetch that
// was under way.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { QueryKey } from "@tanstack/react-query";
import { appQueryClient } from "../../shell/queryClient";
import { STUB_DIRECTORY_URL, installStubDirectory, type StubDirectory, type StubReply } from "../tickets/testing/stubDirectory";
import * as hooks from "./hooks";
import { salesKeys, type SalesPipeline } from "./model";

const HOST = "acme.test";
const caller: hooks.SalesCaller = { config: { directoryHttpUrl: STUB_DIRECTORY_URL, kavelPublicHost: HOST }, role: "sales", pubkey: "c".repeat(64) };

let directory: StubDirectory;
let refreshed: QueryKey[];
beforeEach(() => {
  appQueryClient.clear();
  directory = installStubDirectory();
  refreshed = [];
  const invalidate = appQueryClient.invalidateQueries.bind(appQueryClient);
  vi.spyOn(appQueryClient, "invalidateQueries").mockImplementation((filters, options) => {
    refreshed.push(filters?.queryKey ?? []);
    return invalidate(filters, options);
  });
});
afterEach(() => appQueryClient.clear());

const contacts = salesKeys.contactLists(HOST);
const pipeline = salesKeys.pipeline(HOST);
const companies = salesKeys.companies(HOST);
const tasks = salesKeys.tasks(HOST);

type Row = [name: string, useHook: (c: hooks.SalesCaller) => { mutateAsync(v: never): Promise<unknown> }, route: string, answer: object, variables: unknown, keys: QueryKey[]];
const TABLE: Row[] = [
  ["create contact", hooks.useCreateContact, "POST /contacts", { contact: { id: "p1" } }, { firstName: "Ana", lastName: "", lifecycleStage: "lead" }, [contacts]],
  ["update contact", hooks.useUpdateContact, "PATCH /contacts/p1", { contact: { id: "p1" } }, { id: "p1", input: {} }, [salesKeys.contact(HOST, "p1"), contacts, pipeline]],
  ["delete contact", hooks.useDeleteContact, "DELETE /contacts/p1", {}, "p1", [contacts, pipeline]],
  ["create company", hooks.useCreateCompany, "POST /companies", { company: { id: "c1" } }, { name: "Acme" }, [companies]],
  ["update company", hooks.useUpdateCompany, "PATCH /companies/c1", { company: { id: "c1" } }, { id: "c1", input: { name: "Acme" } }, [companies, contacts, pipeline]],
  ["delete company", hooks.useDeleteCompany, "DELETE /companies/c1", {}, "c1", [companies, contacts, pipeline]],
  ["create opportunity", hooks.useCreateOpportunity, "POST /opportunities", { opportunity: { id: "o1" } }, { name: "R", salesStageId: "s1", estimatedAmount: 0 }, [pipeline]],
  ["update opportunity", hooks.useUpdateOpportunity, "PATCH /opportunities/o1", { opportunity: { id: "o1" } }, { id: "o1", input: {} }, [pipeline, salesKeys.opportunity(HOST, "o1")]],
  ["delete opportunity", hooks.useDeleteOpportunity, "DELETE /opportunities/o1", {}, "o1", [pipeline]],
  ["move stage", hooks.useMoveOpportunityStage, "PATCH /opportunities/o1", { opportunity: { id: "o1" } }, { opportunityId: "o1", salesStageId: "s2" }, [pipeline]],
  ["create activity", hooks.useCreateActivity, "POST /activities", { activity: { id: "a1" } }, { type: "note", body: "hi", contactId: "p1" }, [salesKeys.contactActivities(HOST, "p1")]],
  ["create task", hooks.useCreateTask, "POST /tasks", { task: { id: "t1" } }, { label: "Call" }, [tasks]],
  ["change task", hooks.useUpdateTaskStatus, "PATCH /tasks/t1", { task: { id: "t1" } }, { taskId: "t1", status: "done" }, [tasks]],
];

describe("after a change these keys are fetched again", () => {
  test.each(TABLE)("%s", async (_name, useHook, route, answer, variables, keys) => {
    directory.route(route, { body: answer });
    const { result } = renderHook(() => useHook(caller));
    await act(() => result.current.mutateAsync(variables as never));
    expect(refreshed).toEqual(keys);
  });

  test("a failed change fetches nothing again, except a stage move", async () => {
    directory.route("POST /contacts", { status: 500, body: {} });
    directory.route("PATCH /opportunities/o1", { status: 500, body: {} });
    const create = renderHook(() => hooks.useCreateContact(caller)).result;
    await act(() => expect(create.current.mutateAsync({ firstName: "A", lastName: "", lifecycleStage: "lead" })).rejects.toThrow());
    expect(refreshed).toEqual([]);
    const move = renderHook(() => hooks.useMoveOpportunityStage(caller)).result;
    await act(() => expect(move.current.mutateAsync({ opportunityId: "o1", salesStageId: "s2" })).rejects.toThrow());
    expect(refreshed).toEqual([pipeline]);
  });

  test("a key cut short covers every contact list, whatever its search", async () => {
    directory.route("GET /contacts", { body: { contacts: [] } });
    directory.route("POST /contacts", { body: { contact: { id: "p1" } } });
    renderHook(() => [hooks.useContacts(caller, ""), hooks.useContacts(caller, "ana")]);
    await waitFor(() => expect(directory.requests).toHaveLength(2));
    const create = renderHook(() => hooks.useCreateContact(caller)).result;
    await act(() => create.current.mutateAsync({ firstName: "A", lastName: "", lifecycleStage: "lead" }));
    expect(directory.requests.filter((r) => r.method === "GET").map((r) => r.query)).toEqual(["", "?q=ana", "", "?q=ana"]);
  });
});

describe("the stage move", () => {
  const before: SalesPipeline = {
    stages: [
      { id: "s1", label: "Qualification" },
      { id: "s2", label: "Proposal" },
    ],
    opportunities: [{ id: "o1", label: "Renewal", salesStageId: "s1", salesStageLabel: "Qualification" }],
    deals: [{ id: "o1", label: "Renewal", salesStageId: "s1", salesStageLabel: "Qualification" }],
  };
  const stageOf = () => {
    const data = appQueryClient.getQueryData<SalesPipeline>(pipeline)!;
    return [data.opportunities[0]!.salesStageId, data.opportunities[0]!.salesStageLabel, data.deals[0]!.salesStageId, data.deals[0]!.salesStageLabel];
  };
  /** The PATCH answered only when released. */
  function heldPatch(reply: StubReply) {
    let release = () => {};
    directory.route("PATCH /opportunities/o1", () => new Promise<StubReply>((resolve) => (release = () => resolve(reply))));
    return () => act(async () => release());
  }

  /** Every GET of the pipeline from now on is left unanswered; gives how many arrived. */
  function hangingPipeline() {
    let arrived = 0;
    directory.route("GET /pipeline", () => {
      arrived += 1;
      return new Promise<StubReply>(() => {});
    });
    return () => arrived;
  }

  test.each([
    ["success keeps the move", { body: { opportunity: { id: "o1" } } }, ["s2", "Proposal", "s2", "Proposal"]],
    ["failure puts both lists back", { status: 409, body: { message: "Stage is locked" } }, ["s1", "Qualification", "s1", "Qualification"]],
  ])("%s, and the pipeline is fetched again", async (_name, reply, settled) => {
    appQueryClient.setQueryData(pipeline, before);
    const release = heldPatch(reply);
    const move = renderHook(() => hooks.useMoveOpportunityStage(caller)).result;
    act(() => move.current.mutate({ opportunityId: "o1", salesStageId: "s2" }));
    await waitFor(() => expect(stageOf()).toEqual(["s2", "Proposal", "s2", "Proposal"]));
    // The fetch after the move never answers: what the cache holds then is the move's own doing.
    const fetched = hangingPipeline();
    renderHook(() => hooks.usePipeline(caller));
    await release();
    await waitFor(() => expect(move.current.isPending).toBe(false));
    expect(stageOf()).toEqual(settled);
    await waitFor(() => expect(fetched()).toBeGreaterThan(0));
  });

  test("a fetch under way when the move starts cannot bring the old stage back", async () => {
    let answer: (reply: StubReply) => void = () => {};
    directory.route("GET /pipeline", () => new Promise<StubReply>((resolve) => (answer = resolve)));
    appQueryClient.setQueryData(pipeline, before);
    // Mounting fetches the cached (and at once stale) pipeline again.
    renderHook(() => hooks.usePipeline(caller));
    await waitFor(() => expect(directory.requests.some((r) => r.method === "GET")).toBe(true));
    const stale = answer;
    const release = heldPatch({ body: { opportunity: { id: "o1" } } });
    const move = renderHook(() => hooks.useMoveOpportunityStage(caller)).result;
    act(() => move.current.mutate({ opportunityId: "o1", salesStageId: "s2" }));
    await waitFor(() => expect(stageOf()).toEqual(["s2", "Proposal", "s2", "Proposal"]));
    await act(async () => stale({ body: before }));
    expect(stageOf()).toEqual(["s2", "Proposal", "s2", "Proposal"]);
    await release();
  });

  test("without a cached pipeline the call is still made", async () => {
    directory.route("PATCH /opportunities/o1", { body: { opportunity: { id: "o1" } } });
    const move = renderHook(() => hooks.useMoveOpportunityStage(caller)).result;
    await act(() => move.current.mutateAsync({ opportunityId: "o1", salesStageId: "s2" }));
    expect(directory.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["PATCH /opportunities/o1"]);
    expect(appQueryClient.getQueryData(pipeline)).toBeUndefined();
  });
});
