// A scripted agent reply: an agent streams its answer into a group as live tokens (kind 20009,
// delivered and never stored) at a fixed interval, then posts the final message (kind 9), whose
// text may differ from the tokens joined. Each step goes through the relay's rules as the agent.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Checks the arguments; throws a clear error before anything is sent. */
export function agentReplyPlan({ group, as = 'localAgent', tokens, intervalMs = 50, final, author = 'Agent' } = {}) {
  if (typeof group !== 'string' || group === '') throw new Error('agentReply needs the group id');
  if (!Array.isArray(tokens) || tokens.length === 0 || !tokens.every((t) => typeof t === 'string' && t !== '')) {
    throw new Error('agentReply needs a non-empty list of non-empty tokens');
  }
  if (!Number.isFinite(intervalMs) || intervalMs < 0 || intervalMs > 60_000) throw new Error('agentReply intervalMs must be 0 to 60000');
  if (final !== undefined && (typeof final !== 'string' || final === '')) throw new Error('agentReply final must be a non-empty text');
  return { group, as, tokens, intervalMs, final: final ?? tokens.join(''), author };
}

/**
 * Runs the reply: `publish` is the tenant's publish. Resolves once the final message is in, with
 * the outcomes of every step (a refused step does not stop the ones after it).
 */
export async function runAgentReply(publish, plan, isCancelled = () => false) {
  const tokens = [];
  for (const token of plan.tokens) {
    if (isCancelled()) return { cancelled: true, tokens, final: null };
    const outcome = publish({ as: plan.as, kind: 20009, content: token, tags: [['h', plan.group], ['author', plan.author]] });
    tokens.push({ ok: outcome.ok, message: outcome.message });
    await sleep(plan.intervalMs);
  }
  if (isCancelled()) return { cancelled: true, tokens, final: null };
  const outcome = publish({ as: plan.as, kind: 9, content: plan.final, tags: [['h', plan.group]] });
  return { cancelled: false, tokens, final: { ok: outcome.ok, message: outcome.message, event: outcome.event } };
}
