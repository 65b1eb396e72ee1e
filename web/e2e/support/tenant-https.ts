// The desktop program's HTTP request (`host_http_request`) played in Node against a remote-mode
// test tenant: its test host name is reached on the loopback port with the tenant's certificate
// authority, as the native client would reach the real host.
import https from "node:https";
import type { HostHttpRequest, HostHttpResponse } from "../../src/platform/hostFetch";
import type { FakeAnswer } from "../../test/fake-bridge";
import type { Tenant } from "./tenant";

/** Sends `request` to the tenant when it names the tenant's host; other hosts fail as unreachable. */
export function tenantHostRequest(tenant: Tenant, request: HostHttpRequest): Promise<FakeAnswer> {
  const url = new URL(request.url);
  if (url.protocol !== "https:" || url.hostname !== tenant.host) {
    return Promise.resolve({ err: `error sending request for url (${request.url}): could not resolve host ${url.hostname}` });
  }
  return new Promise((resolve) => {
    const req = https.request(
      {
        host: "127.0.0.1",
        port: tenant.port,
        servername: tenant.host,
        ca: tenant.caPem,
        method: request.method,
        path: `${url.pathname}${url.search}`,
        headers: { ...request.headers, host: tenant.host },
      },
      (res) => {
        const parts: Buffer[] = [];
        res.on("data", (part: Buffer) => parts.push(part));
        res.on("end", () => {
          const reply: HostHttpResponse = { status: res.statusCode ?? 0, body: Buffer.concat(parts).toString("utf8") };
          const contentType = res.headers["content-type"];
          if (contentType) reply.contentType = contentType;
          resolve({ ok: reply });
        });
      },
    );
    req.on("error", (error) => resolve({ err: `error sending request for url (${request.url}): ${error.message}` }));
    req.end(request.body);
  });
}
