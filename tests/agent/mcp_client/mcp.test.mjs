// The server through the official MCP client, as an agent runs it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import Ajv from 'ajv';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import { CALL_OPTIONS, connect, makeHome, sanitizerReport, serverEnvironment } from './client.mjs';

const TOOLS = ['disk_status', 'largest_items', 'storage_changes', 'measure_paths', 'cleanup_suggestions',
  'cleanup_receipts', 'propose_cleanup', 'cleanup_status', 'restore_cleanup'];

async function withServer(body, options = {}) {
  const home = makeHome();
  const session = await connect({ home, ...options });
  try {
    await body(session, home);
  } finally {
    await session.client.close();
    home.remove();
    assert.equal(sanitizerReport(session.errorOutput()), null, session.errorOutput());
  }
}

function call(client, name, args = {}) {
  return client.callTool({ name, arguments: args }, undefined, CALL_OPTIONS);
}

function errorText(result) {
  assert.equal(result.isError, true, JSON.stringify(result));
  return result.structuredContent.error;
}

test('the handshake names the server and lists nine closed schemas', async () => {
  await withServer(async ({ client, protocolVersion }) => {
    assert.equal(protocolVersion(), '2025-11-25');
    const info = client.getServerVersion();
    assert.equal(info.name, 'dravik');
    assert.equal(info.title, 'Dravik');
    assert.equal(typeof info.version, 'string');
    assert.match(client.getInstructions(), /^Dravik is a storage app for this computer\./);
    assert.deepEqual(client.getServerCapabilities().tools, { listChanged: false });

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), TOOLS);
    const ajv = new Ajv({ strict: true });
    for (const tool of tools) {
      assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
      assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);
      assert.equal(tool.annotations.title, tool.title);
    }
    assert.deepEqual(await client.ping(), {});
  });
});

test('read-only tools answer from the saved files, with their structured content as text', async () => {
  await withServer(async ({ client }, home) => {
    const calls = [['disk_status'], ['measure_paths', { paths: [home.root], limit: 1 }], ['cleanup_receipts']];
    for (const [name, args] of calls) {
      const result = await call(client, name, args);
      assert.equal(result.isError, false, `${name}: ${JSON.stringify(result)}`);
      assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent, name);
    }
    const status = (await call(client, 'disk_status')).structuredContent;
    assert.ok(Array.isArray(status.volumes), JSON.stringify(status));
    // Nothing saved yet: the agent is told what to do next.
    assert.match(errorText(await call(client, 'cleanup_suggestions', { limit: 3 })),
      /^Dravik hasn't scanned .+ for cleanup yet\. Call cleanup_suggestions with refresh: true\.$/);
  });
});

test('bad arguments are tool errors and an unknown tool a protocol error', async () => {
  await withServer(async ({ client }) => {
    assert.equal(errorText(await call(client, 'largest_items', { limit: 0 })),
      'limit must be a whole number from 1 to 100.');
    assert.equal(errorText(await call(client, 'measure_paths', { paths: [] })), 'Give paths, a pattern, or both.');
    assert.equal(errorText(await call(client, 'cleanup_status', { proposal_id: '../../app' })),
      'proposal_id is not a valid id.');
    assert.equal(errorText(await call(client, 'propose_cleanup', { paths: ['relative'], reason: 'abc' })),
      'Every path must be an absolute path. Patterns are only for measure_paths.');
    await assert.rejects(call(client, 'disk_stats'), (error) => error instanceof McpError && error.code === -32602);
  });
});

test('a proposal is followed to its end and a cleanup restored through the application', async (t) => {
  const fakeApp = process.env.FAKE_AGENT_APP;
  if (!fakeApp) {
    // Where the tools must be there (CI), a skip would hide the test.
    assert.ok(process.env.DRAVIK_REQUIRE_TOOLS !== '1', 'FAKE_AGENT_APP is not set');
    t.skip('FAKE_AGENT_APP is not set');
    return;
  }
  const home = makeHome();
  const script = JSON.stringify({ proposalStates: ['awaiting_review', 'completed'], stateDelay: 2, message: 'Done.' });
  const app = spawn(fakeApp, ['--script', script], { env: serverEnvironment(home), stdio: ['ignore', 'ignore', 'pipe'] });
  let appErrors = '';
  app.stderr.on('data', (chunk) => { appErrors += chunk.toString(); });
  try {
    const session = await connect({ home });
    try {
      const { client } = session;
      const proposed = await call(client, 'propose_cleanup', { free_up_gb: 1, reason: 'Room for the build' });
      assert.equal(proposed.isError, false, JSON.stringify(proposed));
      const id = proposed.structuredContent.proposal_id;
      assert.match(id, /^[0-9A-F-]{36}$/);
      assert.notEqual(proposed.structuredContent.state, 'completed');

      const status = await call(client, 'cleanup_status', { proposal_id: id.toLowerCase(), wait_seconds: 30 });
      assert.equal(status.isError, false, JSON.stringify(status));
      assert.equal(status.structuredContent.state, 'completed');

      const restored = await call(client, 'restore_cleanup', { receipt_id: '0D15C0DE-F1A1-4E00-8000-000000000001' });
      assert.deepEqual(restored.structuredContent, { result: 'Done.' });
    } finally {
      await session.client.close();
      assert.equal(sanitizerReport(session.errorOutput()), null, session.errorOutput());
    }
  } finally {
    app.kill('SIGTERM');
    if (app.exitCode === null) await once(app, 'exit');
    home.remove();
    assert.equal(sanitizerReport(appErrors), null, appErrors);
  }
});
