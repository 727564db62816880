// Run by the application-side end-to-end test of proposals, which holds the
// real model and agent bridge: the official client, named "claude-code",
// proposes PROPOSE_PATH, follows it to the review, and, once the test has
// approved it in the application, to its receipt. Exits 0 when every
// answer is the expected one.
import assert from 'node:assert/strict';
import { CALL_OPTIONS, connect, sanitizerReport } from './client.mjs';

const FOLDERS = ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'XDG_RUNTIME_DIR'];
const home = { env: Object.fromEntries(FOLDERS.filter((k) => process.env[k]).map((k) => [k, process.env[k]])) };
const path = process.env.PROPOSE_PATH;
assert.ok(path, 'Set PROPOSE_PATH to the folder to propose.');
const SETTLED = ['completed', 'declined', 'rejected', 'failed', 'expired', 'interrupted'];

const session = await connect({ home, name: 'claude-code' });
try {
  const call = (name, args) => session.client.callTool({ name, arguments: args }, undefined, CALL_OPTIONS);
  const follow = async (status, until) => {
    while (!until.includes(status.state) && !SETTLED.includes(status.state)) {
      const next = await call('cleanup_status', { proposal_id: status.proposal_id, wait_seconds: 30 });
      assert.equal(next.isError, false, JSON.stringify(next));
      status = next.structuredContent;
    }
    return status;
  };

  const proposed = await call('propose_cleanup', { paths: [path], reason: 'Old example caches' });
  assert.equal(proposed.isError, false, JSON.stringify(proposed));
  // The person may approve before the client looks again: the review may already be moving on.
  const review = await follow(proposed.structuredContent, ['awaiting_review', 'moving', 'completed']);
  assert.ok(['awaiting_review', 'moving', 'completed'].includes(review.state), JSON.stringify(review));
  assert.deepEqual(review.in_review.map((item) => item.path), [path], JSON.stringify(review));
  console.log(`in_review: ${review.in_review[0].path}`);

  const done = await follow(review, ['completed']);
  assert.equal(done.state, 'completed', JSON.stringify(done));
  assert.ok(done.receipt_id, JSON.stringify(done));
  console.log(`completed: ${done.receipt_id}`);
} finally {
  await session.client.close();
}
const report = sanitizerReport(session.errorOutput());
assert.equal(report, null, session.errorOutput());
